import { describe, expect, it } from "vitest";
import { parseUpdaterError, updateStatusKey } from "./update_status";
import { clampedPercent, downloadProgressLine, formatBytes } from "./byte_sizes";

describe("parseUpdaterError", () => {
  const verifying = { phase: "verifying", code: "signature_invalid", message: "bad signature" };
  it.each([
    ["an object", verifying, verifying],
    ["its JSON text", JSON.stringify(verifying), verifying],
    ["an unknown phase", { phase: "later", code: "x", message: "m" }, { phase: "checking", code: "unknown", message: "m" }],
    ["plain text", "network down", { phase: "checking", code: "unknown", message: "network down" }],
    ["JSON of something else", "[1,2]", { phase: "checking", code: "unknown", message: "[1,2]" }],
    ["an Error", new Error("boom"), { phase: "checking", code: "unknown", message: "boom" }],
    ["an object with a message", { message: "only a message" }, { phase: "checking", code: "unknown", message: "only a message" }],
    ["a number", 42, { phase: "checking", code: "unknown", message: "42" }],
  ])("reads %s", (_, input, expected) => {
    expect(parseUpdaterError(input)).toEqual(expected);
  });
});

describe("updateStatusKey", () => {
  const progress = (phase: "checking" | "downloading" | "verifying" | "installing") => ({
    operationId: 1,
    phase,
    downloadedBytes: 0,
    totalBytes: null,
    percent: null,
    bytesPerSecond: null,
  });
  const error = (phase: "checking" | "downloading" | "verifying" | "installing") => ({ phase, code: "c", message: "m" });
  it.each([
    ["idle", null, null, "settings.updateAuto"],
    ["unavailable", null, null, "settings.updateAuto"],
    ["checking", null, null, "settings.updateChecking"],
    ["checking", progress("checking"), null, "settings.updateChecking"],
    ["checking", progress("downloading"), null, "settings.updateDownloading"],
    ["checking", progress("verifying"), null, "settings.updateVerifying"],
    ["checking", progress("installing"), null, "settings.updateInstalling"],
    ["ready", null, null, "settings.updateReady"],
    ["latest", null, null, "settings.updateLatest"],
    ["error", null, null, "settings.updateError"],
    ["error", null, error("checking"), "settings.updateCheckError"],
    ["error", null, error("downloading"), "settings.updateDownloadError"],
    ["error", null, error("verifying"), "settings.updateVerifyError"],
    ["error", null, error("installing"), "settings.updateInstallError"],
  ] as const)("%s with %o and %o reads %s", (status, p, e, key) => {
    expect(updateStatusKey(status, p, e)).toBe(key);
  });
});

describe("byte sizes", () => {
  it.each([
    [0, "0 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [1_572_864, "1.5 MB"],
    [488_636_416, "466.0 MB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [{ percent: 0, downloaded: 0, total: null, bytesPerSecond: null }, "0% · 0 KB"],
    [{ percent: 42.4, downloaded: 1_572_864, total: 3_145_728, bytesPerSecond: null }, "42% · 1.5 MB / 3.0 MB"],
    [{ percent: 42.6, downloaded: 1_572_864, total: null, bytesPerSecond: 524_288 }, "43% · 1.5 MB · 512 KB/s"],
    [{ percent: 99.9, downloaded: 3_000_000, total: 3_145_728, bytesPerSecond: 2_097_152 }, "100% · 2.9 MB / 3.0 MB · 2.0 MB/s"],
    [{ percent: null, downloaded: 10, total: null, bytesPerSecond: null }, "0% · 0 KB"],
  ])("the line of %o is %s", (figures, line) => {
    expect(downloadProgressLine(figures)).toBe(line);
  });

  it.each([
    [-5, 0],
    [50, 50],
    [250, 100],
    [null, 0],
    [Number.NaN, 0],
  ])("a bar of %s is %d wide", (percent, width) => {
    expect(clampedPercent(percent)).toBe(width);
  });
});
