import { describe, expect, it } from "vitest";
import { translate } from "../i18n/lookup";
import { errorCode, userErrorText } from "./user_error";

const zh = (key: string) => translate("zh-CN", key);

describe("a failure in the user's words", () => {
  it.each([
    ["a known code, in the user's language", { code: "folder_missing", message: "Project does not exist: /p" }, undefined, "该文件夹已不存在，可能已被移动或删除。"],
    [
      "a known code wins over the situation's text",
      { code: "output_in_recordings", message: "Exports cannot…: /r/a.mp4" },
      "errors.exportFailed" as const,
      "导出文件不能保存在 Pennyvale 录制文件夹中。请选择其他文件夹。",
    ],
    ["an unknown code: the situation's text", { code: "something_new", message: "a new failure" }, "errors.exportFailed" as const, "视频导出失败。请重试；诊断日志中有详细信息。"],
    ["a text without a code: the situation's text", "Failed to open database: disk I/O error", "errors.exportFailed" as const, "视频导出失败。请重试；诊断日志中有详细信息。"],
    ["a text without a code and no situation: the text itself", "EXPORT_CANCELLED", undefined, "EXPORT_CANCELLED"],
  ])("%s", (_, error, fallback, shown) => {
    expect(userErrorText(error, zh, fallback)).toBe(shown);
  });

  it("reads the code only from a command's failure object", () => {
    expect(errorCode({ code: "file_damaged", message: "x" })).toBe("file_damaged");
    expect(errorCode("file_damaged")).toBeNull();
    expect(errorCode({ code: "", message: "x" })).toBeNull();
    expect(errorCode(new Error("x"))).toBeNull();
    expect(errorCode(null)).toBeNull();
  });
});
