// Sends large editor states from a real page while a small command is asked for, and reports what settled when.
(async function () {
  const P = window.__PENNYVALE__;
  const project = new URLSearchParams(location.search).get('project');
  const results = { order: [] };
  const state_of = (megabytes) => ({ notes: 'x'.repeat(megabytes * 1024 * 1024), zoom: [1, 2, 3] });
  async function settle(name, promise) {
    try {
      const value = await promise;
      results.order.push(name);
      // A saved document comes back whole (megabytes): its duration is enough here.
      return { ok: value && typeof value === 'object' ? { duration_seconds: value.duration_seconds } : value };
    } catch (e) {
      results.order.push(name);
      return { err: e };
    }
  }
  try {
    results.refused = await settle('refused', P.invoke('save_project_editor_state',
      { projectPath: project, editorState: state_of(9), durationSeconds: 2 }));
    results.order = [];
    // Both calls are on their way before either is answered.
    const saving = settle('save', P.invoke('save_project_editor_state',
      { projectPath: project, editorState: state_of(7), durationSeconds: 3 }));
    const status = settle('status', P.invoke('get_recording_status'));
    results.status = await status;
    results.saved = await saving;
  } catch (e) {
    results.exception = String(e && e.stack || e);
  }
  await P.invoke('report', results);
})();
