// Command round trips from a real page: small JSON calls, camera-sized raw chunks, and events to the page.
(async function () {
  const P = window.__PENNYVALE__;
  const out = {};
  const small = 1000;
  let t = performance.now();
  for (let i = 0; i < small; i++) await P.invoke('echo', { i: i, text: 'x' });
  out.json_call_us = Math.round((performance.now() - t) * 1000 / small);

  const chunk = new Uint8Array(256 * 1024);
  const chunks = 200;
  t = performance.now();
  for (let i = 0; i < chunks; i++) {
    await P.invoke('chunk', {}, { body: chunk, headers: { 'x-vireoscope-output-dir': 'AA' } });
  }
  const seconds = (performance.now() - t) / 1000;
  out.chunk_mib_per_s = Math.round(chunks * chunk.length / (1024 * 1024) / seconds);

  const events = 1000;
  let seen = 0;
  const all = new Promise((resolve) => P.listen('tick', () => { if (++seen === events) resolve(); }));
  t = performance.now();
  await P.invoke('ticks', { n: events });
  await all;
  out.event_us = Math.round((performance.now() - t) * 1000 / events);
  await P.invoke('report', out);
})();
