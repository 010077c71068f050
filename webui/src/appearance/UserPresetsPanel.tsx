import { useState } from "react";
import { useUiStrings } from "../i18n/UiStrings";
import { errorText } from "../ui/error_text";
import type { PanelProps } from "./controls";
import { Section } from "./controls";
import { inlineWallpaper } from "./inline_wallpaper";
import { applyAppearancePreset, deletePreset, PRESET_NAME_MAX, readPresets, savePreset, type AppearancePreset } from "./user_presets";

function storedPresets(): { presets: AppearancePreset[]; error: string } {
  try {
    return { presets: readPresets(), error: "" };
  } catch (failure) {
    return { presets: [], error: errorText(failure) };
  }
}

// The user's own presets: save the current look under a name, apply one, delete one.
export function UserPresetsPanel({ document, change }: PanelProps) {
  const { t } = useUiStrings();
  const [{ presets, error }, setState] = useState(storedPresets);
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);

  const save = async () => {
    setSaving(true);
    try {
      const inlined = await inlineWallpaper(document);
      setState({ presets: savePreset(name, inlined), error: "" });
      setName("");
    } catch (failure) {
      setState((s) => ({ ...s, error: t("presets.saveError", { error: errorText(failure) }) }));
    } finally {
      setSaving(false);
    }
  };
  const remove = (id: string) => {
    try {
      setState({ presets: deletePreset(id), error: "" });
    } catch (failure) {
      setState((s) => ({ ...s, error: errorText(failure) }));
    }
  };

  return (
    <Section title={t("presets.title")} hint={t("presets.hint")}>
      <form
        className="flex gap-1 text-xs"
        onSubmit={(event) => {
          event.preventDefault();
          if (!saving && name.trim()) void save();
        }}
      >
        <input
          className="min-w-0 flex-1 rounded bg-black/30 px-2 py-1"
          maxLength={PRESET_NAME_MAX}
          placeholder={t("presets.name")}
          aria-label={t("presets.name")}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <button type="submit" className="studio-control rounded px-2 py-1" disabled={saving || !name.trim()}>
          {t("presets.save")}
        </button>
      </form>
      {error && (
        <p role="alert" className="text-xs text-red-400">
          {error}
        </p>
      )}
      <ul className="flex flex-col gap-1 text-xs" data-user-presets>
        {presets.map((p) => (
          <li key={p.id} className="flex items-center gap-1">
            <button
              type="button"
              title={t("presets.apply")}
              className="studio-control flex-1 truncate rounded px-2 py-1 text-left"
              onClick={() => change((d) => applyAppearancePreset(d, p))}
            >
              {p.name}
            </button>
            <button type="button" aria-label={`${t("presets.delete")} ${p.name}`} className="studio-control rounded px-2 py-1" onClick={() => remove(p.id)}>
              ×
            </button>
          </li>
        ))}
      </ul>
    </Section>
  );
}
