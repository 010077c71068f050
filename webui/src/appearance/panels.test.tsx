import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EditorSession } from "../editor/editor_session";
import { newExportState, type ExportState } from "../editor/export_state";
import type { SideTab } from "../editor/editor_session";
import { BackgroundPanel } from "./BackgroundPanel";
import { WALLPAPERS } from "./backgrounds";
import { CameraPanel } from "./CameraPanel";
import { CursorPanel } from "./CursorPanel";
import { EditorSidePanel } from "./EditorSidePanel";
import { LayoutPanel } from "./LayoutPanel";
import { UserPresetsPanel } from "./UserPresetsPanel";
import { PRESETS_STORAGE_KEY } from "./user_presets";

let latest: ExportState;

function Harness({ Panel, initial }: { Panel: typeof BackgroundPanel; initial: ExportState }) {
  const [document, setDocument] = useState(initial);
  latest = document;
  return <Panel document={document} change={(update) => setDocument((d) => update(d))} />;
}

const show = (Panel: typeof BackgroundPanel, initial = newExportState(5)) => render(<Harness Panel={Panel} initial={initial} />);
const slide = (label: string, value: number) => fireEvent.change(screen.getByLabelText(label), { target: { value: String(value) } });
const valueOf = (label: string) => document.querySelector(`[data-value-of="${label}"]`)?.textContent;

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the background panel", () => {
  it("rings the default wallpaper of a new document, and the blur slider blurs it keeping its URL", () => {
    show(BackgroundPanel);
    expect(screen.getByRole("tab", { name: "Wallpaper" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.getByRole("button", { name: "default" }).getAttribute("aria-pressed")).toBe("true");
    expect([valueOf("Background blur"), valueOf("Background dim")]).toEqual(["65%", "35%"]);
    slide("Background blur", 0.3);
    expect(latest.background).toMatchObject({ kind: "blur", blurAmount: 0.3, imageDataUrl: WALLPAPERS[0]!.url });
    expect(screen.getAllByRole("tab").every((tab) => tab.getAttribute("aria-selected") === "false")).toBe(true);
  });

  it("switches to a gradient with its animation speed, and to a colour", () => {
    show(BackgroundPanel);
    fireEvent.click(screen.getByRole("tab", { name: "Gradient" }));
    expect(latest.background).toMatchObject({ kind: "gradient", gradient: "linear-gradient(135deg, #FBC8B4, #2447B1)" });
    expect(screen.queryByLabelText("Speed")).toBeNull();
    fireEvent.click(screen.getByLabelText("Animate Gradient"));
    expect(valueOf("Speed")).toBe("0.15x");
    slide("Speed", 0.5);
    expect(latest.background).toMatchObject({ gradientAnimated: true, gradientSpeed: 0.5 });
    fireEvent.click(screen.getByRole("tab", { name: "Color" }));
    fireEvent.click(screen.getByRole("button", { name: "#8E44AD" }));
    expect(latest.background).toMatchObject({ kind: "solid", color: "#8E44AD" });
    expect(screen.getByRole("tab", { name: "Color" }).getAttribute("aria-selected")).toBe("true");
  });

  it("stores a chosen wallpaper as a data: URL and keeps it ringed", async () => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(new Uint8Array([1, 2, 3]), { headers: { "content-type": "image/jpeg" } }));
    show(BackgroundPanel);
    fireEvent.click(screen.getByRole("button", { name: WALLPAPERS[3]!.id }));
    await waitFor(() => expect(latest.background.imageDataUrl).toBe("data:image/jpeg;base64,AQID"));
    expect(latest.background).toMatchObject({ kind: "image", imageFit: "cover" });
    expect(screen.getByRole("button", { name: WALLPAPERS[3]!.id }).getAttribute("aria-pressed")).toBe("true");
  });
});

describe("the layout, cursor and camera panels", () => {
  it("show the values in the panels' units and change the document", () => {
    show(LayoutPanel);
    expect([valueOf("Padding"), valueOf("Rounded corners")]).toEqual(["5%", "12px"]);
    expect(screen.queryByLabelText("Motion blur strength")).toBeNull();
    fireEvent.click(screen.getByLabelText("Camera motion blur"));
    expect(valueOf("Motion blur strength")).toBe("35%");
    slide("Padding", 0.2);
    expect(latest.layout).toMatchObject({ motionBlur: true, padding: 0.2 });
    // The shadow: off in a new document, then as strong as the slider says, and off again at 0.
    expect(valueOf("Shadow")).toBe("Off");
    for (const [value, shadow, text] of [
      [0.3, "soft", "30%"],
      [0.75, "strong", "75%"],
      [0, "none", "Off"],
    ] as const) {
      slide("Shadow", value);
      expect(latest.layout, `shadow at ${value}`).toMatchObject({ shadow, shadowIntensity: value });
      expect(valueOf("Shadow")).toBe(text);
    }
    cleanup();

    show(CursorPanel);
    expect([valueOf("Cursor Size"), valueOf("Movement Smoothing")]).toEqual(["1.5x", "65%"]);
    fireEvent.click(screen.getByLabelText("Show Cursor"));
    expect(latest.cursor.visible).toBe(false);
    expect(screen.queryByLabelText("Cursor Size")).toBeNull();
    fireEvent.click(screen.getByLabelText("Click Sound"));
    expect(latest.cursor.clickSound).toBe(true);
    expect(document.querySelector("[data-no-pointer]")).toBeNull();
    cleanup();

    // A recording with no pointer positions says why the cursor settings change nothing.
    render(<CursorPanel document={newExportState(5)} change={() => undefined} hasPointer={false} />);
    expect(screen.getByText(/drew the pointer into the picture/)).not.toBeNull();
    cleanup();

    show(CameraPanel);
    expect(valueOf("Size")).toBe("18%");
    slide("Horizontal", 0.1);
    expect(latest.camera.x).toBe(0.1);
    fireEvent.click(screen.getByLabelText("Enable Camera"));
    expect(screen.queryByLabelText("Size")).toBeNull();
  });
});

describe("the user presets panel", () => {
  it("limits the name to 60 characters, saves no blank name, saves with the wallpaper inlined, and deletes", async () => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(new Uint8Array([1, 2, 3]), { headers: { "content-type": "image/jpeg" } }));
    show(UserPresetsPanel);
    const name = screen.getByPlaceholderText("Preset name") as HTMLInputElement;
    const save = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(name.maxLength).toBe(60);
    fireEvent.change(name, { target: { value: "   " } });
    expect(save.disabled).toBe(true);
    fireEvent.change(name, { target: { value: "Big padding" } });
    await act(async () => fireEvent.click(save));
    await waitFor(() => expect(screen.getByRole("button", { name: "Big padding" })).toBeTruthy());
    expect(name.value).toBe("");
    expect(JSON.parse(localStorage.getItem(PRESETS_STORAGE_KEY)!)[0].appearance.background.imageDataUrl).toBe("data:image/jpeg;base64,AQID");
    fireEvent.click(screen.getByRole("button", { name: "Delete preset Big padding" }));
    expect(screen.queryByRole("button", { name: "Big padding" })).toBeNull();
    expect(localStorage.getItem(PRESETS_STORAGE_KEY)).toBe("[]");
  });

  it("says why a save failed and keeps the list", async () => {
    localStorage.setItem(PRESETS_STORAGE_KEY, "[]");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    });
    show(UserPresetsPanel, { ...newExportState(5), background: { ...newExportState(5).background, kind: "solid" } });
    fireEvent.change(screen.getByPlaceholderText("Preset name"), { target: { value: "One" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect((await screen.findByRole("alert")).textContent).toBe("Unable to save preset: The quota has been exceeded.");
    expect(localStorage.getItem(PRESETS_STORAGE_KEY)).toBe("[]");
  });

  it("shows none of an invalid stored list", () => {
    localStorage.setItem(PRESETS_STORAGE_KEY, JSON.stringify([{ id: "a", name: "A", appearance: { aspectRatio: "3:2" } }]));
    show(UserPresetsPanel);
    expect(screen.getByRole("alert").textContent).toBe("Invalid preset data");
    expect(document.querySelectorAll("[data-user-presets] li")).toHaveLength(0);
  });
});

describe("the side panel", () => {
  function session(hasCameraRecording: boolean, reset = vi.fn()): EditorSession {
    return { document: newExportState(5), change: vi.fn(), reset, hasCameraRecording } as unknown as EditorSession;
  }

  it.each([
    [false, ["canvas", "cursor", "transcript", "export"]],
    [true, ["canvas", "cursor", "camera", "transcript", "export"]],
  ])("with a camera recording %s shows the tabs %j", (camera, tabs) => {
    render(<EditorSidePanel session={session(camera)} tab="camera" onTab={() => {}} />);
    expect(Array.from(document.querySelectorAll("[data-tab]")).map((b) => b.getAttribute("data-tab"))).toEqual(tabs);
    expect(document.querySelector("[data-side-panel-title]")?.textContent).toBe(camera ? "Camera" : "Background");
  });

  it("names the tabs, titles the export tab and resets", () => {
    const reset = vi.fn();
    let tab: SideTab = "export";
    render(<EditorSidePanel session={session(false, reset)} tab={tab} onTab={(t) => (tab = t)} />);
    expect(document.querySelector("[data-side-panel-title]")?.textContent).toBe("Export Presets");
    expect(screen.getByText("Optimized for reels")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Cursor Settings"));
    expect(tab).toBe("cursor");
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(reset).toHaveBeenCalled();
  });
});
