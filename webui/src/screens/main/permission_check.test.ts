import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PermissionCheck, gateShown } from "./permission_check";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../test_support/fake_bridge";

let fake: FakeBridge;
let probeFails: boolean;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge();
  probeFails = true;
  fake.answer("get_permission_status", () => ({ screen_recording: true, accessibility: true }));
  fake.answer("get_displays", () => (probeFails ? Promise.reject("no X") : []));
});

afterEach(() => {
  vi.restoreAllMocks();
  removeFakeBridge();
});

describe("permission check", () => {
  it("a failing display probe keeps screen capture missing until a later probe succeeds, for good", async () => {
    const check = new PermissionCheck();
    const first = await check.check(null);
    expect(first).toEqual({ screen: false, accessibility: true });
    expect(gateShown(first, check.gateNeeded, false)).toBe(true);

    probeFails = false;
    const second = await check.check(first);
    expect(second).toEqual({ screen: true, accessibility: true });
    expect(gateShown(second, check.gateNeeded, false)).toBe(true);
    expect(gateShown(second, check.gateNeeded, true)).toBe(false);

    probeFails = true;
    expect(await check.check(second)).toEqual({ screen: true, accessibility: true });
    expect(fake.callsOf("get_displays")).toHaveLength(2);
  });

  it("two checks at once share one probe", async () => {
    probeFails = false;
    const check = new PermissionCheck();
    await Promise.all([check.check(null), check.check(null)]);
    expect(fake.callsOf("get_displays")).toHaveLength(1);
    expect(check.gateNeeded).toBe(false);
  });

  it("a failed status query keeps the last state", async () => {
    fake.answer("get_permission_status", () => Promise.reject("gone"));
    const last = { screen: true, accessibility: false };
    expect(await new PermissionCheck().check(last)).toBe(last);
  });

  it("outside the shell both count as granted and nothing is shown", async () => {
    removeFakeBridge();
    const state = await new PermissionCheck().check(null);
    expect(state).toEqual({ screen: true, accessibility: true });
    expect(gateShown(state, false, false)).toBe(false);
    expect(gateShown(null, true, false)).toBe(false);
  });
});
