import { useEffect, useRef, useState } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import type { Translate } from "../i18n/lookup";
import type { AspectRatio } from "./export_state";

const CHOICES: AspectRatio[] = ["source", "16:9", "9:16", "1:1", "4:5"];
const label = (ratio: AspectRatio, t: Translate) => (ratio === "source" ? t("titlebar.source") : ratio);

// The output's aspect ratio: a button and its menu, closed by a press outside.
export function RatioMenu({ value, onChange }: { value: AspectRatio; onChange(ratio: AspectRatio): void }) {
  const { t } = useUiStrings();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", outside);
    return () => window.removeEventListener("pointerdown", outside);
  }, [open]);

  return (
    <div ref={box} className="relative">
      <button type="button" data-aspect-button aria-haspopup="menu" aria-expanded={open} className="studio-control rounded-md px-2 py-1 text-sm" onClick={() => setOpen((o) => !o)}>
        {t("titlebar.aspect", { ratio: label(value, t) })}
      </button>
      {open && (
        <div role="menu" className="absolute left-0 top-full z-20 mt-1 w-32 rounded-md bg-slate-900 p-1 shadow-lg">
          {CHOICES.map((ratio) => (
            <button
              key={ratio}
              type="button"
              role="menuitemradio"
              aria-checked={ratio === value}
              className="studio-control flex w-full justify-between rounded px-2 py-1 text-left text-sm"
              onClick={() => {
                onChange(ratio);
                setOpen(false);
              }}
            >
              <span>{label(ratio, t)}</span>
              <span>{ratio === value ? "✓" : ""}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
