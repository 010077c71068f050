import { useMemo, useState, type FormEvent } from "react";
import type { ProjectSummary } from "../shell/commands";
import { currentWindow, invoke } from "../shell/bridge";
import type { ProjectsViewProps } from "./projects_view_props";
import { useUiStrings } from "../i18n/UiStrings";
import { errorText } from "../ui/error_text";
import { CloseIcon, ResetIcon, TrashIcon } from "../ui/icons";
import { ProjectThumbnail } from "./ProjectThumbnail";
import { filterProjects, projectBadge, projectDuration, sortProjects, type ProjectSort } from "./project_list";

export const RENAME_MAX_LENGTH = 100;

// The library of saved recordings: search, sort, open, reveal, rename and delete.
export function ProjectsView(props: ProjectsViewProps) {
  const { t, locale } = useUiStrings();
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<ProjectSort>("recent");
  const [renaming, setRenaming] = useState<{ project: ProjectSummary; name: string } | null>(null);
  const [deleting, setDeleting] = useState<ProjectSummary | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [recovering, setRecovering] = useState<string | null>(null);
  const [recoverError, setRecoverError] = useState<string | null>(null);
  const shown = useMemo(() => sortProjects(filterProjects(props.projects, search, locale), sort, locale), [props.projects, search, sort, locale]);

  const closeForms = () => {
    setRenaming(null);
    setDeleting(null);
    setFormError(null);
  };

  const submitRename = async (event: FormEvent) => {
    event.preventDefault();
    if (!renaming || busy || !renaming.name.trim()) return;
    setBusy(true);
    try {
      await invoke("rename_project", { projectPath: renaming.project.path, name: renaming.name });
      closeForms();
      props.onRefresh();
    } catch (error) {
      setFormError(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  const submitDelete = async (event: FormEvent) => {
    event.preventDefault();
    if (!deleting || busy) return;
    setBusy(true);
    try {
      await props.onDelete(deleting);
      closeForms();
    } catch (error) {
      setFormError(errorText(error));
    } finally {
      setBusy(false);
    }
  };

  // A project whose document is damaged but whose video plays gets a new document from its media, then opens.
  const recover = async (project: ProjectSummary) => {
    if (recovering) return;
    setRecovering(project.path);
    setRecoverError(null);
    try {
      const recovered = await invoke("recover_damaged_project", { projectPath: project.path });
      props.onOpen(recovered);
    } catch (error) {
      setRecoverError(errorText(error));
      props.onRefresh();
    } finally {
      setRecovering(null);
    }
  };

  let body;
  // A reload keeps the cards shown: their thumbnails and the scroll position stay.
  if (props.isLoading && props.projects.length === 0) body = <p className="opacity-70">{t("projects.loading")}</p>;
  else if (props.loadError)
    body = (
      <p role="alert" className="text-red-300">
        {props.loadError}
      </p>
    );
  else if (props.projects.length === 0) {
    body = (
      <div data-empty className="py-10 text-center">
        <p className="font-medium">{t("projects.empty")}</p>
        <p className="mt-1 text-sm opacity-70">{t("projects.emptyHint")}</p>
      </div>
    );
  } else if (shown.length === 0) body = <p className="opacity-70">{t("projects.noMatches")}</p>;
  else {
    body = (
      <ul className="grid grid-cols-3 gap-3">
        {shown.map((project) => (
          <ProjectCard
            key={project.id || project.path}
            project={project}
            locale={locale}
            t={t}
            onOpen={() => (project.can_open ? props.onOpen(project) : props.onReveal(project))}
            recovering={recovering === project.path}
            onRecover={() => void recover(project)}
            onRename={() => {
              setFormError(null);
              setRenaming({ project, name: project.name });
            }}
            onDelete={() => {
              setFormError(null);
              setDeleting(project);
            }}
          />
        ))}
      </ul>
    );
  }

  return (
    <div data-screen="library" className="studio-shell flex h-full w-full flex-col text-white">
      <header
        className="studio-chrome flex items-center gap-3 px-4 py-2"
        onMouseDown={(e) => {
          if (e.button === 0 && e.target === e.currentTarget)
            void currentWindow()
              .startDragging()
              .catch(() => null);
        }}
      >
        <button type="button" className="studio-control rounded-md p-1" title={t("projects.back")} aria-label={t("projects.back")} onClick={props.onClose}>
          <CloseIcon />
        </button>
        <h1 className="text-sm font-semibold">{t("projects.title")}</h1>
        <button type="button" className="studio-control ml-auto flex items-center gap-1 rounded-md px-2 py-1 text-sm" onClick={props.onRefresh}>
          <ResetIcon size={14} />
          {t("common.refresh")}
        </button>
      </header>
      <main className="flex-1 overflow-y-auto px-5 py-4">
        <h2 className="text-lg font-semibold">{t("projects.heading")}</h2>
        <p className="mb-3 text-sm opacity-70">{t("projects.subtitle")}</p>
        <div className="mb-4 flex gap-2">
          <input
            type="search"
            className="flex-1 rounded-md bg-white/10 px-3 py-1.5 text-sm"
            placeholder={t("projects.search")}
            aria-label={t("projects.search")}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <select className="rounded-md bg-white/10 px-2 text-sm" aria-label={t("projects.sort")} value={sort} onChange={(e) => setSort(e.target.value as ProjectSort)}>
            <option value="recent">{t("projects.sortRecent")}</option>
            <option value="name">{t("projects.sortName")}</option>
            <option value="duration">{t("projects.sortDuration")}</option>
          </select>
        </div>
        {recoverError && (
          <p role="alert" data-recover-error className="mb-3 text-sm text-red-300">
            {recoverError}
          </p>
        )}
        {body}
      </main>
      {renaming && (
        <Modal label={t("projects.rename")}>
          <form onSubmit={(e) => void submitRename(e)}>
            <label className="mb-1 block text-sm">{t("projects.name")}</label>
            <input
              autoFocus
              name="project-name"
              maxLength={RENAME_MAX_LENGTH}
              className="w-full rounded-md bg-white/10 px-3 py-1.5"
              value={renaming.name}
              onChange={(e) => setRenaming({ ...renaming, name: e.target.value })}
            />
            <FormFooter
              t={t}
              busy={busy}
              error={formError}
              submitText={busy ? t("preview.savingProject") : t("common.done")}
              submitDisabled={busy || !renaming.name.trim()}
              onCancel={closeForms}
            />
          </form>
        </Modal>
      )}
      {deleting && (
        <Modal label={t("projects.delete")}>
          <form onSubmit={(e) => void submitDelete(e)}>
            <p>{t("projects.deleteConfirm", { name: deleting.name })}</p>
            <FormFooter t={t} busy={busy} error={formError} submitText={busy ? t("preview.savingProject") : t("projects.delete")} submitDisabled={busy} onCancel={closeForms} />
          </form>
        </Modal>
      )}
    </div>
  );
}

type T = ReturnType<typeof useUiStrings>["t"];

const badgeTextKey = {
  damaged: "projects.damaged",
  recoveredTake: "projects.recoveredTake",
  recovered: "projects.recovered",
  interrupted: "projects.interrupted",
} as const;

function ProjectCard({
  project,
  locale,
  t,
  onOpen,
  recovering,
  onRecover,
  onRename,
  onDelete,
}: {
  project: ProjectSummary;
  locale: string;
  t: T;
  onOpen(): void;
  recovering: boolean;
  onRecover(): void;
  onRename(): void;
  onDelete(): void;
}) {
  const badge = projectBadge(project);
  const updated = new Date(project.updated_at_ms).toLocaleString(locale);
  const openText = project.can_open ? t("projects.open") : t("projects.revealFiles");
  return (
    <li data-project={project.path} className="liquid-glass flex flex-col gap-2 rounded-xl p-2">
      <button type="button" data-card-main className="text-left" onClick={onOpen}>
        <ProjectThumbnail projectPath={project.path} enabled={project.can_open} />
        {badge && (
          <span data-badge={badge} className="mt-1 inline-block rounded bg-amber-400/20 px-1.5 text-xs text-amber-200">
            {t(badgeTextKey[badge])}
          </span>
        )}
        <span data-name className="mt-1 block truncate font-medium">
          {project.name}
        </span>
        {project.problem && (
          <span data-problem className="block text-xs text-red-300">
            {project.problem}
          </span>
        )}
        <span data-meta className="block text-xs opacity-70">{`${updated} · ${projectDuration(project.duration_seconds)}`}</span>
      </button>
      <div className="flex gap-1 text-xs">
        <button type="button" data-action="open" className="studio-control rounded px-2 py-1" onClick={onOpen}>
          {openText}
        </button>
        {project.can_recover && (
          <button type="button" data-action="recover" className="studio-control rounded px-2 py-1" disabled={recovering} onClick={onRecover}>
            {t("projects.recover")}
          </button>
        )}
        <button type="button" data-action="rename" className="studio-control rounded px-2 py-1" onClick={onRename}>
          {t("projects.rename")}
        </button>
        <button type="button" data-action="delete" className="studio-control ml-auto rounded px-2 py-1" title={t("projects.delete")} aria-label={t("projects.delete")} onClick={onDelete}>
          <TrashIcon size={14} />
        </button>
      </div>
    </li>
  );
}

function Modal({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="fixed inset-0 z-20 flex items-center justify-center bg-black/50">
      <div role="dialog" aria-modal="true" aria-label={label} className="liquid-glass w-96 rounded-xl p-4 text-white">
        {children}
      </div>
    </div>
  );
}

function FormFooter({ t, busy, error, submitText, submitDisabled, onCancel }: { t: T; busy: boolean; error: string | null; submitText: string; submitDisabled: boolean; onCancel(): void }) {
  return (
    <>
      {error && (
        <p role="alert" className="mt-2 text-sm text-red-300">
          {error}
        </p>
      )}
      <div className="mt-4 flex justify-end gap-2">
        <button type="button" className="studio-control rounded px-3 py-1" disabled={busy} onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="submit" data-submit className="studio-control rounded bg-white/15 px-3 py-1" disabled={submitDisabled}>
          {submitText}
        </button>
      </div>
    </>
  );
}
