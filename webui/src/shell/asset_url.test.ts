import { afterEach, describe, expect, it } from "vitest";
import { toAssetUrl } from "./bridge";
import { normaliseAssetPath } from "./asset_url";
import { installFakeBridge, removeFakeBridge } from "../test_support/fake_bridge";

describe("asset paths", () => {
  it.each([
    ["the extended prefix, a drive and a doubled backslash", "\\\\?\\C:\\Users\\ann\\\\Videos\\raw.mp4", "C:/Users/ann/Videos/raw.mp4"],
    ["the extended prefix in slash form, any case", "//?/c:/a//b", "c:/a/b"],
    ["the extended UNC prefix", "\\\\?\\UNC\\server\\share\\x.mp4", "//server/share/x.mp4"],
    ["the extended UNC prefix in slash form, lower case", "//?/unc/server/share/x.mp4", "//server/share/x.mp4"],
    ["a plain drive path", "D:\\clips\\a.mp4", "D:/clips/a.mp4"],
    ["a POSIX path with a backslash in a name", "/home/ann/odd\\name/raw.mp4", "/home/ann/odd\\name/raw.mp4"],
    ["a POSIX path with doubled slashes", "/home//ann/raw.mp4", "/home//ann/raw.mp4"],
    ["an empty path", "", ""],
  ])("%s", (_, path, expected) => {
    expect(normaliseAssetPath(path)).toBe(expected);
  });
});

describe("toAssetUrl", () => {
  afterEach(() => {
    removeFakeBridge();
  });

  it("hands the shell the normalised path", () => {
    const asked: string[] = [];
    const fake = installFakeBridge();
    fake.bridge.assetUrl = (path) => {
      asked.push(path);
      return `asset://localhost${path}`;
    };
    toAssetUrl("/home/ann/odd\\name/raw.mp4");
    toAssetUrl("\\\\?\\C:\\Users\\ann\\\\raw.mp4");
    expect(toAssetUrl("")).toBe("");
    expect(asked).toEqual(["/home/ann/odd\\name/raw.mp4", "C:/Users/ann/raw.mp4"]);
  });

  it("outside the shell gives the path percent-encoded per segment", () => {
    expect(toAssetUrl("/home/ann/My Videos/odd\\name#1.mp4")).toBe("/home/ann/My%20Videos/odd%5Cname%231.mp4");
  });
});
