import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installConsoleRelay, relayText, relayedLinesDelivered } from "./console_relay";
import { installFakeBridge } from "../test_support/fake_bridge";

const invoke = vi.fn();

beforeAll(() => {
  installFakeBridge().bridge.invoke = (...args) => invoke(...args);
  installConsoleRelay();
});

afterEach(() => invoke.mockReset());

describe("relay text", () => {
  it("joins an Error, an object and a number by single spaces", () => {
    const error = new TypeError("bad thing");
    error.stack = "TypeError: bad thing\n    at here";
    expect(relayText([error, { a: 1, b: [true, null] }, 42])).toBe('TypeError: bad thing\nTypeError: bad thing\n    at here {"a":1,"b":[true,null]} 42');
  });

  it.each([
    [["plain", "text"], "plain text"],
    [[null, undefined, false], "null undefined false"],
    [[[1, "x"]], '[1,"x"]'],
  ])("turns %j into %j", (args, text) => {
    expect(relayText(args)).toBe(text);
  });

  it("falls back to the plain form for an object that cannot be written as JSON", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(relayText([cyclic])).toBe("[object Object]");
  });
});

describe("console relay", () => {
  it.each([
    ["log", "info"],
    ["info", "info"],
    ["warn", "warn"],
    ["error", "error"],
  ] as const)("console.%s goes to js_log at level %s", (method, level) => {
    invoke.mockResolvedValue(null);
    vi.spyOn(console, "info"); // keep the kept function quiet below
    console[method]("hello", 7);
    expect(invoke).toHaveBeenCalledWith("js_log", { level, message: "hello 7" }, undefined);
  });

  it("swallows a rejected and a throwing js_log", async () => {
    invoke.mockRejectedValueOnce("no such window");
    expect(() => console.log("first")).not.toThrow();
    invoke.mockImplementationOnce(() => {
      throw new Error("bridge gone");
    });
    expect(() => console.log("second")).not.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("relays uncaught errors: the error object, else the message", () => {
    invoke.mockResolvedValue(null);
    const error = new RangeError("out of range");
    error.stack = "RangeError: out of range\n    at x";
    window.dispatchEvent(new ErrorEvent("error", { error, message: "ignored" }));
    window.dispatchEvent(new ErrorEvent("error", { message: "Script error." }));
    expect(invoke.mock.calls.map((call) => call[1])).toEqual([
      { level: "error", message: "RangeError: out of range\nRangeError: out of range\n    at x" },
      { level: "error", message: "Script error." },
    ]);
  });

  it("relays unhandled rejections with their reason", () => {
    invoke.mockResolvedValue(null);
    const event = new Event("unhandledrejection") as Event & { reason?: unknown };
    event.reason = { code: 3 };
    window.dispatchEvent(event);
    expect(invoke).toHaveBeenCalledWith("js_log", { level: "error", message: 'Unhandled Promise Rejection: {"code":3}' }, undefined);
  });
});

describe("delivery of relayed lines", () => {
  it("settles once every line sent so far is answered, a failed one included", async () => {
    const answers: Array<(ok: boolean) => void> = [];
    invoke.mockImplementation(() => new Promise((resolve, reject) => answers.push((ok) => (ok ? resolve(null) : reject("window gone")))));
    vi.spyOn(console, "info");
    console.log("first");
    console.warn("second");
    let delivered = false;
    const waiting = relayedLinesDelivered().then(() => void (delivered = true));
    console.log("after the wait began"); // not waited for
    answers[0](true);
    await Promise.resolve();
    await Promise.resolve();
    expect(delivered).toBe(false);
    answers[1](false);
    await waiting;
    expect(delivered).toBe(true);
    answers[2](true);
  });

  it("settles at once when nothing is in flight", async () => {
    invoke.mockResolvedValue(null);
    console.log("answered");
    await relayedLinesDelivered();
    await expect(relayedLinesDelivered()).resolves.toBeUndefined();
  });
});
