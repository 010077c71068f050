// The library's filter, sorts and card texts.
import type { ProjectSummary } from "../shell/commands";
import { clockText } from "../editor/time_text";

export type ProjectSort = "recent" | "name" | "duration";

// Names that contain the trimmed search text, both lower-cased with the locale's rules.
export function filterProjects(projects: readonly ProjectSummary[], search: string, locale: string): ProjectSummary[] {
  const wanted = search.trim().toLocaleLowerCase(locale);
  if (!wanted) return [...projects];
  return projects.filter((p) => p.name.toLocaleLowerCase(locale).includes(wanted));
}

export function sortProjects(projects: readonly ProjectSummary[], sort: ProjectSort, locale: string): ProjectSummary[] {
  const sorted = [...projects];
  if (sort === "name") {
    const collator = new Intl.Collator(locale);
    sorted.sort((a, b) => collator.compare(a.name, b.name));
  } else if (sort === "duration") {
    sorted.sort((a, b) => b.duration_seconds - a.duration_seconds);
  } else {
    sorted.sort((a, b) => b.updated_at_ms - a.updated_at_ms);
  }
  return sorted;
}

// Minutes, a colon and two-digit seconds of the rounded, non-negative seconds; minutes do not wrap.
export function projectDuration(seconds: number): string {
  return clockText(Math.round(seconds));
}

export type ProjectBadge = "damaged" | "recoveredTake" | "recovered" | "interrupted";

// The card's badge: "damaged" for a project with a problem (its text is shown beside it); "recoveredTake" for
// a take the program finished at a later start; "recovered" for a project still marked open that can be
// opened; "interrupted" for any status but editing; none otherwise.
export function projectBadge(project: ProjectSummary): ProjectBadge | null {
  if (project.problem) return "damaged";
  if (project.recovered && project.can_open) return "recoveredTake";
  if (project.status === "editing") return project.is_open && project.can_open ? "recovered" : null;
  return "interrupted";
}
