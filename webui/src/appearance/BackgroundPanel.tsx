import { useRef, useState, type CSSProperties } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import type { TextKey } from "../i18n/tables/en";
import { errorText } from "../ui/error_text";
import {
  backgroundTabOf,
  COLOUR_GRADIENTS,
  DEFAULT_BLUR,
  DEFAULT_DIM,
  DEFAULT_GRADIENT_SPEED,
  GRADIENT_IMAGES,
  GRADIENTS,
  gradientSwatchCss,
  SOLID_COLOURS,
  switchBackgroundTab,
  WALLPAPERS,
  type Background,
  type BackgroundTab,
  type Picture,
} from "./backgrounds";
import { percent, SliderRow, SwitchRow, type PanelProps } from "./controls";
import { customImageDataUrl } from "./custom_image";
import { imageDataUrl } from "./inline_wallpaper";

const TABS: { id: BackgroundTab; label: TextKey }[] = [
  { id: "wallpaper", label: "background.wallpaper" },
  { id: "gradient", label: "background.gradient" },
  { id: "color", label: "background.color" },
  { id: "image", label: "background.image" },
];

// Wallpapers are stored as data: URLs; the page remembers which wallpaper each one it made came from, so the
// chosen one stays ringed and the wallpaper tab keeps it.
const inlined = new Map<string, string>();
export const wallpaperUrlOf = (url: string | undefined) => (url && inlined.has(url) ? inlined.get(url) : url);

const ringed = (on: boolean) => (on ? "ring-2 ring-white" : "ring-1 ring-white/10");

function Tile({ label, selected, style, onClick }: { label: string; selected: boolean; style: CSSProperties; onClick(): void }) {
  return <button type="button" aria-label={label} aria-pressed={selected} onClick={onClick} className={`aspect-video rounded-md bg-cover bg-center ${ringed(selected)}`} style={style} />;
}

// The background: a wallpaper, a gradient, a colour or the user's own picture, and the blurred, dimmed copy of
// the recording itself.
export function BackgroundPanel({ document, change }: PanelProps) {
  const { t: text } = useUiStrings();
  const bg = document.background;
  const seen = { ...bg, imageDataUrl: wallpaperUrlOf(bg.imageDataUrl) };
  // The highlighted tab follows the background, also when Reset or a preset changes it.
  const tab = backgroundTabOf(seen);
  const [error, setError] = useState("");
  const fileInput = useRef<HTMLInputElement | null>(null);
  const set = (update: (b: Background) => Background) => change((d) => ({ ...d, background: update(d.background) }));

  const chooseTab = (next: BackgroundTab) => {
    set((b) => switchBackgroundTab({ ...b, imageDataUrl: wallpaperUrlOf(b.imageDataUrl) }, next));
  };
  const chooseWallpaper = async (wallpaper: Picture) => {
    try {
      const data = await imageDataUrl(wallpaper.url);
      inlined.set(data, wallpaper.url);
      set((b) => ({ ...b, kind: "image", imageDataUrl: data, imageFit: b.imageFit ?? "cover" }));
    } catch (failure) {
      console.error("Failed to load preset image", failure);
    }
  };
  const chooseFile = async (file: File | undefined) => {
    if (!file) return;
    setError("");
    try {
      const data = await customImageDataUrl(file);
      set((b) => ({ ...b, kind: "image", imageDataUrl: data, imageFit: b.imageFit ?? "cover" }));
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const custom = bg.imageDataUrl && !WALLPAPERS.some((w) => w.url === seen.imageDataUrl) && !GRADIENT_IMAGES.some((g) => g.url === bg.imageDataUrl) ? bg.imageDataUrl : null;
  const blur = bg.blurAmount ?? DEFAULT_BLUR;
  const dim = bg.dimAmount ?? DEFAULT_DIM;
  const speed = bg.gradientSpeed ?? DEFAULT_GRADIENT_SPEED;

  return (
    <section aria-label={text("editor.background")} className="flex flex-col gap-3 p-3">
      <div role="tablist" className="flex gap-1 text-xs">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            data-background-tab={t.id}
            className={`studio-control flex-1 rounded px-2 py-1 ${tab === t.id ? "bg-white/20" : ""}`}
            onClick={() => chooseTab(t.id)}
          >
            {text(t.label)}
          </button>
        ))}
      </div>

      {tab === "wallpaper" && (
        <>
          <div className="grid grid-cols-4 gap-2" data-wallpapers>
            {WALLPAPERS.map((w) => (
              <Tile
                key={w.id}
                label={w.id}
                selected={bg.kind === "image" && seen.imageDataUrl === w.url}
                style={{ backgroundImage: `url("${w.thumbnail}")` }}
                onClick={() => void chooseWallpaper(w)}
              />
            ))}
          </div>
          <button type="button" className="studio-control rounded px-2 py-1 text-xs" onClick={() => void chooseWallpaper(WALLPAPERS[Math.floor(Math.random() * WALLPAPERS.length)]!)}>
            {text("background.pickRandom")}
          </button>
        </>
      )}

      {tab === "gradient" && (
        <>
          <div className="grid grid-cols-3 gap-2">
            {GRADIENTS.map((g, i) => (
              <Tile
                key={g}
                label={text("background.gradientNumber", { number: i + 1 })}
                selected={bg.kind === "gradient" && bg.gradient === g}
                style={{ backgroundImage: gradientSwatchCss(g, 16, 9) }}
                onClick={() => set((b) => ({ ...b, kind: "gradient", gradient: g }))}
              />
            ))}
          </div>
          <SwitchRow label={text("background.animate")} checked={bg.gradientAnimated ?? false} onChange={(gradientAnimated) => set((b) => ({ ...b, gradientAnimated }))} />
          {bg.gradientAnimated && (
            <SliderRow
              label={text("background.speed")}
              value={speed}
              valueText={`${speed.toFixed(2)}x`}
              min={0.05}
              max={1}
              step={0.05}
              onChange={(gradientSpeed) => set((b) => ({ ...b, gradientSpeed }))}
            />
          )}
        </>
      )}

      {tab === "color" && (
        <div className="grid grid-cols-6 gap-2">
          {GRADIENT_IMAGES.map((g) => (
            <Tile
              key={g.id}
              label={g.id}
              selected={bg.kind === "image" && bg.imageDataUrl === g.url}
              style={{ backgroundImage: `url("${g.thumbnail}")` }}
              onClick={() => set((b) => ({ ...b, kind: "image", imageDataUrl: g.url, imageFit: "cover" }))}
            />
          ))}
          {COLOUR_GRADIENTS.map((g) => (
            <Tile
              key={g.id}
              label={g.id}
              selected={bg.kind === "gradient" && bg.gradient === g.gradient}
              style={{ backgroundImage: gradientSwatchCss(g.gradient, 1, 1) }}
              onClick={() => set((b) => ({ ...b, kind: "gradient", gradient: g.gradient }))}
            />
          ))}
          {SOLID_COLOURS.map((c) => (
            <Tile
              key={c}
              label={c}
              selected={bg.kind === "solid" && bg.color.toUpperCase() === c}
              style={{ backgroundColor: c }}
              onClick={() => set((b) => ({ ...b, kind: "solid", color: c }))}
            />
          ))}
        </div>
      )}

      {tab === "image" && (
        <div className="flex flex-col gap-2 text-xs">
          {custom ? (
            <>
              <img src={custom} alt={text("background.custom")} className="aspect-video w-full rounded-md object-cover" />
              <div className="flex gap-1">
                {(["cover", "contain"] as const).map((fit) => (
                  <button
                    key={fit}
                    type="button"
                    aria-pressed={bg.imageFit === fit}
                    className={`studio-control flex-1 rounded px-2 py-1 ${bg.imageFit === fit ? "bg-white/20" : ""}`}
                    onClick={() => set((b) => ({ ...b, imageFit: fit }))}
                  >
                    {text(fit === "cover" ? "background.cover" : "background.contain")}
                  </button>
                ))}
              </div>
              <div className="flex gap-1">
                <button type="button" className="studio-control flex-1 rounded px-2 py-1" onClick={() => fileInput.current?.click()}>
                  {text("background.replaceImage")}
                </button>
                <button type="button" className="studio-control flex-1 rounded px-2 py-1" onClick={() => set((b) => ({ ...b, imageDataUrl: undefined }))}>
                  {text("common.remove")}
                </button>
              </div>
            </>
          ) : (
            <button type="button" className="studio-control rounded px-2 py-1" onClick={() => fileInput.current?.click()}>
              {text("background.chooseImage")}
            </button>
          )}
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            data-custom-image
            onChange={(event) => {
              void chooseFile(event.target.files?.[0]);
              event.target.value = "";
            }}
          />
          {error && (
            <span role="alert" className="text-red-400">
              {error}
            </span>
          )}
        </div>
      )}

      <SliderRow
        label={text("background.blur")}
        value={blur}
        valueText={percent(blur)}
        min={0}
        max={1}
        step={0.05}
        onChange={(blurAmount) => {
          set((b) => ({ ...b, kind: "blur", blurAmount }));
        }}
      />
      <SliderRow
        label={text("background.dim")}
        value={dim}
        valueText={percent(dim)}
        min={0}
        max={1}
        step={0.05}
        onChange={(dimAmount) => {
          set((b) => ({ ...b, kind: "blur", dimAmount }));
        }}
      />
    </section>
  );
}
