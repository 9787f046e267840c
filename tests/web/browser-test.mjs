// The web terminal end to end: contrib/web/serve.sh (websocketd, one host
// per connection) serves a copy of the demo board, headless Chromium opens
// the page, and the test reads the screen as xterm.js rendered it: the
// greeting, the demo's welcome, after a name its light-bar menu, and after
// Log off the end of the call.
//
//   node tests/web/browser-test.mjs [SCREENSHOT.png]
//
// Chromium is the one on PATH unless CHROMIUM names another.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const vortan = process.env.VORTAN || path.join(root, 'build/vortan');
const screenshot = process.argv[2];

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no chromium on PATH');
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function waitForListener(port, seconds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); resolve(true); });
      c.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('websocketd did not listen');
}

// The rendered rows of the terminal, as a person reads them.
const screenText = (page) =>
  page.evaluate(() => {
    const b = window.vortanTerminal.buffer.active;
    const rows = [];
    for (let i = 0; i < b.length; i++) rows.push(b.getLine(i).translateToString(true));
    return rows.join('\n');
  });

async function waitForText(page, text, seconds) {
  const end = Date.now() + seconds * 1000;
  let last = '';
  while (Date.now() < end) {
    last = await screenText(page);
    if (last.includes(text)) return last;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`"${text}" never showed; the screen:\n${last}`);
}

const board = fs.mkdtempSync(path.join(os.tmpdir(), 'vortan-web-'));
// The demo board has areas in folders (its file area), so the copy is whole.
fs.cpSync(path.join(root, 'demo'), board, { recursive: true });
const port = await freePort();
const server = spawn(path.join(root, 'contrib/web/serve.sh'), [String(port)], {
  cwd: board,
  env: { ...process.env, VORTAN: vortan, HOSTNODE: 'WEB' },
  stdio: ['ignore', 'ignore', 'pipe'],
});
let serverLog = '';
server.stderr.on('data', (d) => { serverLog += d; });

let browser;
let failed = false;
try {
  await waitForListener(port, 15);
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 900, height: 600 } });
  await page.goto(`http://127.0.0.1:${port}/`);
  // The greeting stays two seconds before the board's own screen.
  const greeting = await waitForText(page, '][ CORE WEB  PORT 1  BPS: 9600', 15);
  if (!greeting.includes('VORTAN bulletin-board host')) throw new Error('no banner:\n' + greeting);
  await waitForText(page, 'Welcome to the VORTAN demo board', 15);
  await waitForText(page, 'What is your name?', 10);
  await page.locator('.xterm').click();
  await page.keyboard.type('Ann');
  await page.keyboard.press('Enter');
  const menu = await waitForText(page, 'Log off', 10);
  for (const want of ['Hello, Ann.', 'Main menu', 'Bulletin of the day', 'Send an on-line message',
                      'Count and compute', '\u2554', '\u2551'])
    if (!menu.includes(want)) throw new Error(`the menu lacks "${want}":\n${menu}`);
  // Each screen arrives once: one greeting, one name question.
  const welcomes = menu.split('Welcome to the VORTAN').length - 1;
  if (welcomes > 1) throw new Error('the welcome shows twice:\n' + menu);
  if (screenshot) await page.screenshot({ path: screenshot });
  // Log off from the menu: the host ends the call, and with it the connection.
  await page.keyboard.press('4');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Goodbye, Ann.', 10);
  await page.waitForFunction(
    () => document.getElementById('status').textContent.startsWith('The call has ended'), null,
    { timeout: 20000 });
  console.log('browser test: the greeting and the demo menu render in Chromium');
} catch (e) {
  failed = true;
  console.error('browser test failed:', e.message);
  if (serverLog) console.error(serverLog.slice(-2000));
} finally {
  if (browser) await browser.close();
  server.kill('SIGTERM');
  fs.rmSync(board, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
