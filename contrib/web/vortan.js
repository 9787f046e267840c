// One call per page: the terminal on the page talks to a host that
// websocketd starts for this connection. The host's bytes arrive as UTF-8
// (the port's utf8 option), keys go back the same way.
(function () {
  'use strict';
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    cursorBlink: true,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    theme: { background: '#000000' },
  });
  term.open(document.getElementById('screen'));
  window.vortanTerminal = term;  // the browser test reads the screen here

  const status = document.getElementById('status');
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const ws = new WebSocket(scheme + location.host + location.pathname);
  ws.binaryType = 'arraybuffer';
  ws.onopen = () => {
    status.textContent = 'Connected';
    term.focus();
  };
  ws.onmessage = (event) => term.write(new Uint8Array(event.data));
  ws.onclose = () => {
    status.textContent = 'The call has ended. Reload the page to call again.';
  };

  const encoder = new TextEncoder();
  term.onData((keys) => {
    if (ws.readyState !== WebSocket.OPEN) return;
    // The host's Backspace is the PC's, 8; browsers send DEL.
    ws.send(encoder.encode(keys.replace(/\x7f/g, '\b')));
  });
})();
