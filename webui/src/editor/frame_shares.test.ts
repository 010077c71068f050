import { describe, expect, it } from "vitest";
import { translate, type Translate } from "../i18n/lookup";
import type { RecordingMetadata } from "../shell/commands";
import { frameSharesText, shareText } from "./frame_shares";

const t: Translate = (key, params) => translate("en", key, params);
const metadata = (shares: Partial<RecordingMetadata>) => shares as RecordingMetadata;

describe("the title line's frame shares", () => {
  it.each([
    [0.0004, "<0.1%"],
    [0.032, "3.2%"],
    [0.0999, "10.0%"],
    [0.4167, "42%"],
    [1, "100%"],
  ])("%s is %s", (share, text) => expect(shareText(share)).toBe(text));

  it.each([
    ["no metadata yet", null, []],
    ["an older recording without the counts", metadata({}), []],
    ["every frame kept and new", metadata({ dropped_frame_share: 0, repeated_frame_share: 0 }), []],
    ["only repeats: a still screen, no fault", metadata({ dropped_frame_share: 0, repeated_frame_share: 0.5 }), []],
    ["dropped frames, with repeats", metadata({ dropped_frame_share: 0.032, repeated_frame_share: 0.41 }), ["3.2% of frames dropped"]],
  ])("%s", (_name, given, parts) => expect(frameSharesText(given, t)).toEqual(parts));
});
