// Drives the shell from inside a real page and reports everything it saw with the `report` command.
(async function () {
  const P = window.__PENNYVALE__;
  const q = new URLSearchParams(location.search);
  const inside = q.get('inside');
  const outside = q.get('outside');
  const results = { label: P.label };
  async function settle(promise) {
    try { return { ok: await promise }; } catch (e) { return { err: e }; }
  }
  try {
    results.echo = await settle(P.invoke('echo', { a: 1, s: 'x' }));
    results.fail = await settle(P.invoke('fail'));
    results.missing = await settle(P.invoke('no_such_command'));
    results.later = await settle(P.invoke('later'));
    const pinged = new Promise((resolve) => P.listen('ping-back', (e) => resolve(e.payload)));
    await P.invoke('emit_ping', { value: 7 });
    results.event = await pinged;
    const own = new Promise((resolve) => P.listen('from-page', (e) => resolve(e.payload)));
    const unlisten = await P.listen('from-page', () => { results.unlistened_called = true; });
    unlisten();
    await P.emit('from-page', { hello: true });
    results.own = await own;
    const bytes = new Uint8Array([0, 1, 2, 250, 255]);
    results.bytes = await settle(P.invoke('bytes', {}, { body: bytes, headers: { 'x-test-header': 'abc' } }));

    const page = await fetch('index.html');
    results.csp = page.headers.get('content-security-policy');

    const ranged = await fetch(P.fileUrl(inside), { headers: { Range: 'bytes=2-5' } });
    results.range = { status: ranged.status, text: await ranged.text(), contentRange: ranged.headers.get('content-range') };
    results.outside = await fetch(P.fileUrl(outside)).then((r) => r.status, () => 'refused');
    const dir = inside.substring(0, inside.lastIndexOf('/'));
    const sneaky = 'asset://localhost' + dir.split('/').map(encodeURIComponent).join('/') + '/..%2F..%2Foutside.txt';
    results.dotdot = await fetch(sneaky).then((r) => r.status, () => 'refused');
    const media = await fetch(P.assetUrl(inside.replace(/\.txt$/, '.mp4')), { headers: { Range: 'bytes=0-3' } });
    results.media = { status: media.status, text: await media.text(), url: P.assetUrl('/x.mp4') };
    results.image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth);
      img.onerror = () => resolve('error');
      img.src = P.assetUrl(inside.replace(/data\.txt$/, 'pixel 100%.svg'));
    });
    results.video = await new Promise((resolve) => {
      const video = document.createElement('video');
      video.muted = true;
      const timer = setTimeout(() => resolve({ timeout: video.readyState }), 15000);
      video.onloadedmetadata = () => { video.currentTime = 0.5; };
      video.onseeked = () => {
        clearTimeout(timer);
        resolve({ width: video.videoWidth, duration: Math.round(video.duration * 10) / 10, time: video.currentTime });
      };
      video.onerror = () => { clearTimeout(timer); resolve({ error: video.error && video.error.code }); };
      video.src = P.assetUrl(inside.replace(/data\.txt$/, 'clip.mp4'));
      document.body.appendChild(video);
    });
    const big = await fetch(P.fileUrl(inside.replace(/data\.txt$/, 'big.bin')));
    results.big = { status: big.status, length: (await big.arrayBuffer()).byteLength };
    localStorage.setItem('pv-test', 'kept');
    results.storage = localStorage.getItem('pv-test');
    results.camera = await navigator.mediaDevices.getUserMedia({ video: true }).then(
      (stream) => { const n = stream.getVideoTracks().length; stream.getTracks().forEach((t) => t.stop()); return n; },
      (e) => String(e));
    results.popup = window.open('https://example.invalid/') === null;
  } catch (e) {
    results.exception = String(e && e.stack || e);
  }
  await P.invoke('report', results);
})();
