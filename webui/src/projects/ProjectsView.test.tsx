import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { ProjectsView } from "./ProjectsView";
import type { ProjectsViewProps } from "./projects_view_props";
import { filterProjects, projectBadge, projectDuration, sortProjects } from "./project_list";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../test_support/fake_bridge";
import type { ProjectSummary } from "../shell/commands";

function project(name: string, fields: Partial<ProjectSummary> = {}): ProjectSummary {
  return {
    id: name,
    name,
    path: `/rec/${name}`,
    created_at_ms: 1,
    updated_at_ms: 1,
    duration_seconds: 10,
    is_open: false,
    status: "editing",
    can_open: true,
    recovered: false,
    can_recover: false,
    ...fields,
  };
}

const names = (list: ProjectSummary[]) => list.map((p) => p.name);

describe("library order and texts", () => {
  const list = [
    project("Zebra", { duration_seconds: 10, updated_at_ms: 3 }),
    project("Éclair", { duration_seconds: 300, updated_at_ms: 1 }),
    project("apple", { duration_seconds: 60, updated_at_ms: 2 }),
    project("Eagle", { duration_seconds: 5, updated_at_ms: 4 }),
  ];

  it.each([
    ["duration", ["Éclair", "apple", "Zebra", "Eagle"]],
    ["recent", ["Eagle", "Zebra", "apple", "Éclair"]],
    ["name", ["apple", "Eagle", "Éclair", "Zebra"]],
  ] as const)("sorts by %s", (sort, expected) => {
    expect(names(sortProjects(list, sort, "en"))).toEqual(expected);
  });

  it.each([
    ["  ÉCL ", ["Éclair"]],
    ["e", ["Zebra", "apple", "Eagle"]],
    ["", ["Zebra", "Éclair", "apple", "Eagle"]],
    ["nothing", []],
  ])("filters %j", (search, expected) => {
    expect(names(filterProjects(list, search, "en"))).toEqual(expected);
  });

  it("lower-cases with the locale's rules", () => {
    expect(names(filterProjects([project("İSTANBUL")], "istanbul", "tr"))).toEqual(["İSTANBUL"]);
    expect(names(filterProjects([project("İSTANBUL")], "istanbul", "en"))).toEqual([]);
    expect(names(filterProjects([project("DIŞ")], "dış", "tr"))).toEqual(["DIŞ"]);
  });

  it.each([
    [0, "0:00"],
    [59.6, "1:00"],
    [-3, "0:00"],
    [3725, "62:05"],
  ])("duration %s reads %s", (seconds, text) => {
    expect(projectDuration(seconds)).toBe(text);
  });

  it.each([
    [{ status: "editing", is_open: true, can_open: true }, "recovered"],
    [{ status: "editing", is_open: true, can_open: false }, null],
    [{ status: "editing", is_open: false, can_open: true }, null],
    [{ status: "recording" }, "interrupted"],
    [{ status: "interrupted" }, "interrupted"],
    [{ status: "editing", is_open: true, can_open: true, recovered: true }, "recoveredTake"],
    [{ status: "interrupted", can_open: false, problem: "project.json is damaged: x" }, "damaged"],
    [{ status: "editing", can_open: false, recovered: true, problem: "raw.mp4 is missing" }, "damaged"],
  ] as const)("badge of %j", (fields, badge) => {
    expect(projectBadge(project("x", fields))).toBe(badge);
  });
});

describe("ProjectsView", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
    fake.answer("project_thumbnail", ({ projectPath }) => `${projectPath}/thumbnail.jpg`);
  });
  afterEach(() => {
    cleanup();
    removeFakeBridge();
  });

  function show(projects: ProjectSummary[], fields: Partial<ProjectsViewProps> = {}) {
    const props: ProjectsViewProps = {
      projects,
      isLoading: false,
      loadError: null,
      onOpen: vi.fn(),
      onReveal: vi.fn(),
      onDelete: vi.fn(async () => {}),
      onRefresh: vi.fn(),
      onClose: vi.fn(),
      ...fields,
    };
    render(<ProjectsView {...props} />);
    return props;
  }

  const card = (path: string) => document.querySelector(`[data-project="${path}"]`) as HTMLElement;

  it("lists cards by duration, longest first", () => {
    show([project("a", { duration_seconds: 10 }), project("b", { duration_seconds: 300 }), project("c", { duration_seconds: 60 })]);
    fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "duration" } });
    const shown = Array.from(document.querySelectorAll("[data-name]")).map((n) => n.textContent);
    expect(shown).toEqual(["b", "c", "a"]);
    expect(card("/rec/b").querySelector("[data-meta]")?.textContent).toMatch(/ · 5:00$/);
  });

  it("asks a thumbnail only of projects that can be opened, and a Reveal files card reveals", async () => {
    const props = show([project("ok"), project("gone", { can_open: false, status: "interrupted" })]);
    await waitFor(() => expect(card("/rec/ok").querySelector("img")?.getAttribute("src")).toBe("asset://localhost/rec/ok/thumbnail.jpg"));
    expect(fake.callsOf("project_thumbnail")).toEqual([{ projectPath: "/rec/ok" }]);
    const gone = within(card("/rec/gone"));
    expect(gone.getByText("Interrupted recording")).toBeTruthy();
    fireEvent.click(gone.getByText("Reveal files"));
    expect(props.onReveal).toHaveBeenCalledWith(expect.objectContaining({ path: "/rec/gone" }));
    expect(props.onOpen).not.toHaveBeenCalled();
    expect(card("/rec/gone").querySelector("[data-placeholder]")).toBeTruthy();
  });

  it("says what is wrong with a damaged project and reveals its files; marks a recovered take", () => {
    const props = show([
      project("torn", { can_open: false, status: "interrupted", problem: "project.json is damaged: expected value at line 1 column 1" }),
      project("saved", { recovered: true, is_open: true }),
    ]);
    const torn = within(card("/rec/torn"));
    expect(torn.getByText("Damaged")).toBeTruthy();
    expect(card("/rec/torn").querySelector("[data-problem]")?.textContent).toBe("project.json is damaged: expected value at line 1 column 1");
    fireEvent.click(torn.getByText("Reveal files"));
    expect(props.onReveal).toHaveBeenCalledWith(expect.objectContaining({ path: "/rec/torn" }));
    expect(within(card("/rec/saved")).getByText("Recovered")).toBeTruthy();
    expect(card("/rec/saved").querySelector("[data-problem]")).toBeNull();
  });

  it("recovers a damaged project whose video plays and opens it; a failed recovery says why", async () => {
    const torn = project("torn", { can_open: false, status: "interrupted", problem: "project.json is damaged: EOF while parsing", can_recover: true });
    const recovered = project("torn", { recovered: true });
    let fails = true;
    fake.answer("recover_damaged_project", () => (fails ? Promise.reject("The project could not be recovered: raw_video.mp4 cannot be played") : recovered));
    const props = show([torn, project("lost", { can_open: false, status: "interrupted", problem: "project.json is damaged: EOF" })]);
    expect(card("/rec/lost").querySelector('[data-action="recover"]')).toBeNull();
    fireEvent.click(within(card("/rec/torn")).getByText("Recover"));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("The project could not be recovered: raw_video.mp4 cannot be played"));
    expect(props.onOpen).not.toHaveBeenCalled();
    expect(props.onRefresh).toHaveBeenCalled();
    fails = false;
    fireEvent.click(within(card("/rec/torn")).getByText("Recover"));
    await waitFor(() => expect(props.onOpen).toHaveBeenCalledWith(recovered));
    expect(fake.callsOf("recover_damaged_project")).toEqual([{ projectPath: "/rec/torn" }, { projectPath: "/rec/torn" }]);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps the placeholder when the thumbnail fails", async () => {
    fake.answer("project_thumbnail", () => Promise.reject("ffmpeg failed"));
    show([project("ok")]);
    await act(async () => {});
    expect(card("/rec/ok").querySelector("img")).toBeNull();
  });

  it("renames: a blank name cannot be submitted, a failure stays in the form, success refreshes", async () => {
    let fails = true;
    fake.answer("rename_project", () => (fails ? Promise.reject("Name is taken") : { name: "New name" }));
    const props = show([project("old")]);
    fireEvent.click(within(card("/rec/old")).getByText("Rename"));
    const dialog = screen.getByRole("dialog");
    const field = within(dialog).getByRole("textbox") as HTMLInputElement;
    expect(field.value).toBe("old");
    expect(field.maxLength).toBe(100);
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "   " } });
    const submit = within(dialog).getByText("Done") as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.submit(field.form!);
    expect(fake.callsOf("rename_project")).toEqual([]);

    fireEvent.change(field, { target: { value: "New name" } });
    fireEvent.click(submit);
    await waitFor(() => expect(within(dialog).getByRole("alert").textContent).toBe("Name is taken"));
    expect(props.onRefresh).not.toHaveBeenCalled();

    fails = false;
    fireEvent.click(submit);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(fake.callsOf("rename_project").at(-1)).toEqual({ projectPath: "/rec/old", name: "New name" });
    expect(props.onRefresh).toHaveBeenCalledTimes(1);
  });

  it("deletes after the confirmation and shows a failure in the form", async () => {
    const onDelete = vi.fn().mockRejectedValueOnce("busy").mockResolvedValueOnce(undefined);
    show([project("Demo")], { onDelete });
    fireEvent.click(within(card("/rec/Demo")).getByLabelText("Delete project"));
    const dialog = screen.getByRole("dialog");
    expect(dialog.textContent).toContain("Delete “Demo”? This cannot be undone.");
    fireEvent.click(within(dialog).getByText("Delete project"));
    await waitFor(() => expect(within(dialog).getByRole("alert").textContent).toBe("busy"));
    fireEvent.click(within(dialog).getByText("Delete project"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(onDelete).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["loading", { isLoading: true }, [], "Loading projects…"],
    ["empty", {}, [], "No saved projects yet"],
    ["no match", {}, [project("a")], "No matching projects"],
  ])("shows the %s state", (what, fields, projects, text) => {
    show(projects, fields);
    if (what === "no match") fireEvent.change(screen.getByPlaceholderText("Search projects"), { target: { value: "zzz" } });
    expect(screen.getByText(text)).toBeTruthy();
  });
});
