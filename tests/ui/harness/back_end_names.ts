// The names the back end hands over, which no string table holds: the projects', the displays', the
// microphone's and the other sound devices'. A check for untranslated text leaves these out.
import type { Program } from "./program";

export async function back_end_names(app: Program): Promise<string[]> {
  const value = async (command: string) => ((await app.invoke("main", command)) as { ok?: unknown }).ok;
  const projects = ((await value("list_recent_projects")) ?? []) as { name: string }[];
  const displays = ((await value("get_displays")) ?? []) as { name: string }[];
  const mic = (await value("get_mic_device_name").catch(() => null)) as string | null;
  const sound = ((await value("list_audio_sources").catch(() => null)) ?? { microphones: [], outputs: [] }) as
    { microphones: { description: string }[]; outputs: { description: string }[] };
  const devices = [...sound.microphones, ...sound.outputs].map((d) => d.description);
  return [...projects.map((p) => p.name), ...displays.map((d) => d.name), ...(mic ? [mic] : []), ...devices].filter(Boolean);
}
