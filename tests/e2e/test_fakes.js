// Every reply the browser tests may fake, held against a real reply of the same route,
// so the fakes cannot drift from what the server sends: the drive profiles of other media
// in /api/info and /api/scan, the server's 404, and the desktop dialogs' answers. Those
// need a desktop session: the program runs in its window on a private Xvfb display and
// this test answers each dialog with keys, as an operator would.
'use strict';

const assert = require('node:assert/strict');
const { execFile, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { promisify } = require('node:util');
const { describe, test, before, after } = require('node:test');
const h = require('./harness');

const drives = () => Object.entries(h.DRIVES)
  .map(([name, drive]) => [name, typeof drive === 'function' ? drive('/media/auditor/STICK') : drive]);

describe('headless', () => {
  let program;
  let folder;
  before(async () => {
    program = await h.startProgram();
    folder = h.targetFolder('fakes');
  });
  after(async () => {
    folder?.remove();
    await program?.stop();
  });

  test('the comparison reports missing, extra and retyped members at any depth', () => {
    const cases = [
      [{ a: 1 }, { a: 1, b: 'x' }, ['$.b: missing']],
      [{ a: 1, c: 2 }, { a: 1 }, ['$.c: not sent by the server']],
      [{ a: '1' }, { a: 1 }, ['$.a: string where the server sends number']],
      [{ a: { b: [1] } }, { a: { b: ['x'] } }, ['$.a.b[0]: number where the server sends string']],
      [{ items: [{ p: 1, q: 2 }] }, { items: [{ p: 1 }, { p: 2 }] }, ['$.items[0].q: not sent by the server']],
      [{ items: [{ p: 1 }] }, { items: [] }, ['$.items[0]: the server sent no element to compare with']],
      [{ items: [{ p: 1 }, { p: 2, d: true }] }, { items: [{ p: 5, d: false }, { p: 7 }] }, []],
      // Texts the server leaves out come as null.
      [{ a: 'x', b: null }, { a: null, b: 'y' }, []],
      [{ a: null }, { a: 0 }, ['$.a: null where the server sends number']],
    ];
    for (const [fake, real, expected] of cases) {
      assert.deepEqual(h.shapeDifferences(fake, real), expected, JSON.stringify([fake, real]));
    }
    assert.throws(() => h.override({ a: 1 }, { b: 1 }), /has no member "b"/);
    assert.throws(() => h.override({ a: 1 }, { a: 'one' }), /changes the shape/);
  });

  test('drive profiles of other media fit the real /api/info and /api/scan replies', async () => {
    const info = await h.realJson('/api/info');
    const scan = (await h.postJson('/api/scan', { paths: [folder.write('a.txt', 10)] })).body;
    for (const [name, drive] of drives()) {
      const faked = await h.infoWithDrive(drive);
      assert.deepEqual(h.shapeDifferences(faked, info), [], name + ' in /api/info');
      assert.deepEqual(h.shapeDifferences(h.override(structuredClone(scan.drive), drive), scan.drive), [],
        name + ' in /api/scan');
    }
  });

  test('the 404 of a server without the route is the server\'s own', async () => {
    const response = await fetch(h.ORIGIN + '/api/no-such-route');
    assert.deepEqual({ __raw: true, status: response.status, contentType: response.headers.get('content-type'),
      text: await response.text() }, { ...h.NOT_FOUND });
  });
});

// Xvfb on a display number it picks itself, so parallel runs never clash.
function startDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let number = '';
    xvfb.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.includes('\n')) resolve({ name: ':' + number.trim(), process: xvfb });
    });
    xvfb.once('exit', (code) => reject(new Error('Xvfb ended (' + code + ') before naming its display')));
  });
}

describe('in a desktop session', () => {
  let display;
  let program;
  let picks;
  const xdotool = (...args) => promisify(execFile)('xdotool', args, { env: { DISPLAY: display.name }, timeout: 20000 });

  before(async () => {
    display = await startDisplay();
    program = await h.startProgram({
      prepare: (home) => {
        // The pickers open in the program's working folder, which holds exactly two files.
        picks = path.join(home, 'picks');
        fs.mkdirSync(picks);
        fs.writeFileSync(path.join(picks, 'alpha.csv'), 'a,b\n');
        fs.writeFileSync(path.join(picks, 'beta.html'), Buffer.alloc(1536, 0x62));
        const settings = path.join(home, 'config', 'glib-2.0', 'settings');
        fs.mkdirSync(settings, { recursive: true });
        fs.writeFileSync(path.join(settings, 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
        return { cwd: picks, env: { DISPLAY: display.name, GSETTINGS_BACKEND: 'keyfile', NO_AT_BRIDGE: '1',
          XDG_CONFIG_HOME: path.join(home, 'config') } };
      },
    });
  });
  after(async () => {
    await program?.stop();
    display?.process.kill();
  });

  // The dialog's window once it is shown. A search that meets a window closing beside
  // it (another program's tooltip or menu) fails with BadWindow: it is asked again.
  async function findWindow(title) {
    for (let attempt = 0; ; attempt += 1) {
      try {
        return (await xdotool('search', '--sync', '--onlyvisible', '--name', '^' + title + '$')).stdout;
      } catch (error) {
        if (attempt >= 20 || !/BadWindow/.test(String(error.message))) throw error;
        await h.sleep(100);
      }
    }
  }

  // Sends the request, then presses `keys` in the dialog titled `title` until it answers.
  async function answerDialog(route, body, title, keys) {
    let reply = null;
    const sent = h.postJson(route, body).then((answer) => { reply = answer; });
    const window = (await findWindow(title)).split('\n')[0];
    await h.sleep(250);
    for (let attempt = 0; attempt < 30 && reply === null; attempt += 1) {
      // The dialog takes keys once it has read its folder; until then they may be lost.
      await xdotool('windowfocus', '--sync', window, ...keys.flatMap((key) => ['key', '--clearmodifiers', key]))
        .catch(() => {});
      for (let wait = 0; wait < 10 && reply === null; wait += 1) await h.sleep(40);
    }
    await sent;
    assert.equal(reply.status, 200, route);
    return reply.body;
  }

  test('the desktop dialogs\' answers the tests play are the real dialogs\' answers', async () => {
    const cancelledPick = await answerDialog('/api/open-system-dialog', { type: 'file' }, 'Open', ['Escape']);
    assert.deepEqual(cancelledPick, { ...h.desktopAnswers.pickerCancelled() });

    const chosen = await answerDialog('/api/open-system-dialog', { type: 'file' }, 'Open', ['ctrl+a', 'Return']);
    const files = ['alpha.csv', 'beta.html'].map((name) => path.join(picks, name));
    assert.deepEqual(chosen, { ...h.desktopAnswers.pickerChose(await h.scanItems(files)) });

    const victims = h.targetFolder('fakes');
    const certificate = await h.shredThroughApi([victims.write('victim.txt', 100)]);
    victims.remove();
    const cancelledSave = await answerDialog('/api/certificate/save', { format: 'html' }, 'Save As', ['Escape']);
    assert.deepEqual(cancelledSave, { ...h.desktopAnswers.saveCancelled() });

    // Return takes the proposed name in the working folder.
    const saved = await answerDialog('/api/certificate/save', { format: 'csv' }, 'Save As', ['Return']);
    const proposed = path.join(picks, 'VornShredder_Ledger_' + certificate.certificate_id + '.csv');
    assert.deepEqual(saved, { ...h.desktopAnswers.saveWritten(proposed) });
    assert.ok(fs.existsSync(proposed));
  });
});
