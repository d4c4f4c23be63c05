// The stepper page. Everything about the machine comes from the WebAssembly
// core (the board library on its interpreter); this script only asks it to
// step, run or move, and draws what it reports.
'use strict';

(async function main() {
  const $ = (sel) => document.querySelector(sel);
  const hex8 = (v) => (v >>> 0).toString(16).padStart(8, '0');
  const hx = (v) => '0x' + hex8(v);
  const signed = (v) => (v | 0).toString();
  const esc = (s) => s.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  const REG_NAMES = ['zero', 'at', 'v0', 'v1', 'a0', 'a1', 'a2', 'a3', 't0', 't1', 't2', 't3', 't4', 't5', 't6', 't7',
    's0', 's1', 's2', 's3', 's4', 's5', 's6', 's7', 't8', 't9', 'k0', 'k1', 'gp', 'sp', 's8', 'ra'];
  const EXC_NAMES = { 0: 'Int', 4: 'AdEL', 5: 'AdES', 6: 'IBE', 7: 'DBE', 8: 'Sys', 9: 'Bp', 10: 'RI', 11: 'CpU', 12: 'Ov' };
  const STACK_BITS = ['KUo', 'IEo', 'KUp', 'IEp', 'KUc', 'IEc'];
  const MESSAGE_SHOWN = 4096, CONSOLE_SHOWN = 1024;
  // The actions after which the page is simply stopped somewhere.
  const STOPPED = new Set(['step', 'back', 'goto', 'irq', 'fault', 'goto-byte']);

  function showError(text) {
    const box = $('#load-error');
    box.textContent = text;
    box.hidden = false;
  }
  window.addEventListener('error', (e) => showError('page error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => showError('page error: ' + (e.reason && e.reason.message || e.reason)));

  const core = await createThriceCore();
  const c = {
    load: core.cwrap('tw_load', 'string', ['number', 'number', 'string']),
    reset: core._tw_reset, step: core._tw_step, callReturn: core._tw_call_return, tempBreak: core._tw_temp_break,
    run: core._tw_run, settle: core._tw_settle, gotoEvent: core._tw_goto_event, gotoCount: core._tw_goto_count,
    back: core._tw_back, irq: core._tw_irq, fault: core.cwrap('tw_fault', 'number', ['string']),
    brk: core._tw_break, retired: core._tw_retired, lines: core._tw_lines, events: core._tw_events,
    state: () => JSON.parse(core.UTF8ToString(core._tw_state())),
    disasm: (a, n) => JSON.parse(core.UTF8ToString(core._tw_disasm(a, n))),
    memory: (a, n) => core.UTF8ToString(core._tw_memory(a, n)),
    ports: (m, k) => JSON.parse(core.UTF8ToString(core._tw_ports(m, k))),
    image: () => JSON.parse(core.UTF8ToString(core._tw_image())),
    peek: (n) => JSON.parse(core.UTF8ToString(core._tw_peek(n))),
  };

  let image = null;        // segments and symbols of the loaded image
  let symbols = new Map(); // name -> address
  let st = null;           // the last state read from the core
  let running = null;      // the run in progress, or null
  let pickedByte = null;

  function loadBytes(bytes, name) {
    const p = core._malloc(bytes.length || 1);
    core.HEAPU8.set(bytes, p);
    const error = c.load(p, bytes.length, name);
    core._free(p);
    if (error) {
      // The tool's own wording for a file it refuses.
      showError('thrice: ' + error);
      return false;
    }
    $('#load-error').hidden = true;
    image = c.image();
    symbols = new Map(image.symbols.map((s) => [s.name, s.value]));
    $('#image-name').textContent = image.name;
    return true;
  }

  // An address or a symbol, as typed: 0x1c, 28, print_number_line, main+8.
  function parseAddress(text) {
    text = text.trim();
    if (!text) return null;
    const m = /^([A-Za-z_.$][\w.$:]*)(?:\+(\w+))?$/.exec(text);
    if (m && symbols.has(m[1])) return (symbols.get(m[1]) + (m[2] ? Number(m[2]) : 0)) >>> 0;
    const n = Number(text);
    return Number.isFinite(n) && n >= 0 && n <= 0xFFFFFFFF ? n >>> 0 : null;
  }
  function label(addr) {
    let best = null;
    for (const s of image.symbols) {
      if (s.value <= addr && (addr < s.value + Math.max(s.size, 1)) && (!best || s.value > best.value)) best = s;
    }
    return best ? (addr === best.value ? best.name : `${best.name}+${addr - best.value}`) : '';
  }

  // ---- drawing -------------------------------------------------------------

  // Draws everything; the time each part took is kept for the speed script.
  function render() {
    const times = {};
    let t = performance.now();
    const timed = (name, f) => { f(); const now = performance.now(); times[name] = now - t; t = now; };
    timed('state', () => { st = c.state(); });
    timed('counts', renderCounts);
    timed('registers', renderRegisters);
    timed('code', renderCode);
    timed('explain', renderExplain);
    timed('memory', renderMemory);
    timed('map', renderMap);
    timed('ports', renderPorts);
    window.thriceRenderTimes = times;
  }

  function renderCounts() {
    $('#retired').textContent = st.retired;
    $('#events').textContent = st.events;
    $('#exceptions').textContent = st.exceptions;
    $('#lines').textContent = st.lines;
    $('#per-line').textContent = st.lines > 0 ? (st.retired / st.lines).toFixed(1) : '-';
  }

  function renderRegisters() {
    const r = st.regs, before = st.history.length ? st.history[0].before : null;
    const rows = [];
    for (let i = 0; i < 32; i++) {
      const v = r.gpr[i];
      const changed = before && before.gpr[i] !== v;
      rows.push(`<tr class="${changed ? 'changed' : ''}"><td class="n">$${i}</td><td>${REG_NAMES[i]}</td>` +
        `<td data-reg="${REG_NAMES[i]}">${hex8(v)}</td><td class="n">${signed(v)}</td></tr>`);
    }
    for (const k of ['hi', 'lo', 'pc', 'npc']) {
      const changed = before && before[k] !== r[k];
      rows.push(`<tr class="${changed ? 'changed' : ''}"><td class="n"></td><td>${k}</td>` +
        `<td data-reg="${k}">${hex8(r[k])}</td><td class="n">${k === 'pc' || k === 'npc' ? esc(label(r[k])) : signed(r[k])}</td></tr>`);
    }
    $('#registers').innerHTML = rows.join('');

    const ch = (k) => (before && before[k] !== r[k] ? ' changed' : '');
    const bits = (v) => STACK_BITS.map((n, i) => `<span class="bit ${(v >> (5 - i)) & 1 ? 'on' : ''}" title="${n}">${n} ${(v >> (5 - i)) & 1}</span>`).join('');
    const code = (r.cause >>> 2) & 31;
    $('#cop0').innerHTML =
      `<div class="${ch('status')}">Status <span data-reg="status">${hex8(r.status)}</span><span class="bits">${bits(r.status)}</span>` +
      ` CU0 ${(r.status >>> 28) & 1}</div>` +
      `<div class="${ch('cause')}">Cause <span data-reg="cause">${hex8(r.cause)}</span> ExcCode ${code} ${EXC_NAMES[code] || '?'}` +
      ` BD ${r.cause >>> 31} IP2 ${(r.cause >>> 10) & 1} CE ${(r.cause >>> 28) & 3}` +
      `${st.pending ? ' <b>interrupt request pending</b>' : ''}</div>` +
      `<div class="${ch('epc')}">EPC <span data-reg="epc">${hex8(r.epc)}</span> ${esc(label(r.epc))}</div>` +
      `<div class="${ch('badvaddr')}">BadVAddr <span data-reg="badvaddr">${hex8(r.badvaddr)}</span></div>` +
      `<div>PRId <span data-reg="prid">${hex8(st.prid)}</span></div>` +
      `<div class="sub">Status at reset ${hx(st.reset_status)}` +
      (st.irq_at.length ? `; interrupt requests at ${st.irq_at.join(', ')}` : '') +
      (st.faults.length ? `; faults ${st.faults.map((f) => `${f.kind}@${f.at}`).join(', ')}` : '') + '</div>';
  }

  function renderCode() {
    const r = st.regs;
    const start = Math.max(0, (r.pc >>> 0) - 10 * 4);
    const lines = c.disasm(start, 28);
    const bps = new Set(st.breakpoints);
    const delayTaken = r.delay && r.npc !== ((r.pc + 4) >>> 0);
    const html = [];
    for (const l of lines) {
      if (l.label) html.push(`<li class="label" data-addr="${l.addr}">${esc(l.label)}:</li>`);
      const cls = [l.addr === r.pc ? (r.delay ? 'pc delay' : 'pc') : '', bps.has(l.addr) ? 'bp' : ''].join(' ');
      // Words outside the executable segments are data: shown as words,
      // unless pc is there.
      const data = l.word !== null && l.addr !== r.pc && !image.segments.some((g) => g.flags & 1 && l.addr >= g.vaddr && l.addr < g.vaddr + g.memsz);
      let text = l.word === null ? '(no memory)'
        : data ? `${hex8(l.word)}  .word 0x${hex8(l.word)}` : `${hex8(l.word)}  ${l.mnemonic}${l.operands ? ' ' + l.operands : ''}`;
      let note = data ? '   (data)' : '';
      if (data) l.target_label = null;
      if (l.target_label) note += ` <${l.target_label}>`;
      if (l.addr === r.pc) note += '   <- next';
      if (l.addr === r.pc && r.delay) note += delayTaken ? `; delay slot of a taken branch, then ${hx(r.npc)}` : '; delay slot (branch not taken)';
      html.push(`<li class="${cls}" data-addr="${l.addr}" title="click: breakpoint"><span class="addr">${hex8(l.addr)}</span>  ${esc(text)}<span class="note">${esc(note)}</span></li>`);
    }
    $('#code').innerHTML = html.join('');
    $('#breakpoints').textContent = st.breakpoints.length
      ? 'breakpoints: ' + st.breakpoints.map((a) => `${hx(a)}${label(a) ? ' <' + label(a) + '>' : ''}`).join(', ') : '';
  }

  function statusTable(before, after) {
    const row = (v, other) => STACK_BITS.map((n, i) => {
      const b = (v >> (5 - i)) & 1;
      return `<td class="${b !== ((other >> (5 - i)) & 1) ? 'changed' : ''}">${b}</td>`;
    }).join('');
    return `<table><tr><th></th>${STACK_BITS.map((n) => `<th>${n}</th>`).join('')}</tr>` +
      `<tr><th>before ${hx(before)}</th>${row(before, after)}</tr><tr><th>after ${hx(after)}</th>${row(after, before)}</tr></table>`;
  }

  function renderExplain() {
    const h = st.history;
    $('#explain').textContent = h.length ? `#${h[0].event}: ${h[0].text}` : `At reset: pc = 0x00000000, Status = ${hx(st.reset_status)}, everything else 0; the next instruction is the first.`;
    $('#history').innerHTML = h.map((e) =>
      `<li class="${e.kind}"><span class="n">${e.count}</span> ${esc(e.text)}</li>`).join('');
    const sc = st.status_change, panel = $('#exception-panel');
    if (!sc) { panel.hidden = true; return; }
    panel.hidden = false;
    const ago = st.events - sc.event;
    const when = ago === 0 ? 'just now' : `${ago} event${ago === 1 ? '' : 's'} ago`;
    if (sc.kind === 'exception') {
      const bd = sc.cause >>> 31;
      panel.innerHTML = `<h3>Exception entry, ${when} (event ${sc.event})</h3>` +
        `<p>Cause: <b data-exc="${sc.exc}">${sc.exc}</b> (ExcCode ${sc.exc_code}, ${esc(sc.exc_words)}). ` +
        `The victim is the instruction at ${hx(sc.pc)} ${esc(label(sc.pc))}; it does not retire.</p>` +
        `<p>EPC = <b data-field="epc">${hx(sc.epc)}</b>: ` +
        (bd ? `the victim sits in the delay slot of the branch at ${hx(sc.epc)}, so EPC names the branch and ` +
              `<b data-field="bd">BD = 1</b>: returning re-runs the branch and then its slot.`
            : `the victim itself, <b data-field="bd">BD = 0</b>: returning runs it again.`) +
        (sc.exc === 'AdEL' || sc.exc === 'AdES' ? ` BadVAddr = ${hx(sc.badvaddr)}.` : '') + `</p>` +
        `<p>The KU/IE stack is pushed: the current pair moves to previous, previous to old, and the current pair ` +
        `becomes kernel mode with interrupts off.</p>${statusTable(sc.before.status, sc.after.status)}` +
        `<p>pc = ${hx(sc.after.pc)} (the exception vector), Cause = ${hx(sc.cause)}.</p>`;
    } else {
      panel.innerHTML = `<h3>RFE, ${when} (event ${sc.event})</h3>` +
        `<p>The KU/IE stack pops: previous moves to current, old to previous (old keeps its value).</p>` +
        statusTable(sc.before.status, sc.after.status) +
        `<p>RFE at ${hx(sc.pc)} ${esc(label(sc.pc))}; the next instruction is at ${hx(sc.after.pc)}.</p>`;
    }
  }

  function memoryStart() {
    const follow = document.querySelector('input[name="mem-follow"]:checked').value;
    if (follow === 'sp') return Math.max(0, ((st.regs.gpr[29] >>> 0) & ~15) - 0x40);
    const a = parseAddress($('#mem-address').value);
    return a === null ? 0 : a & ~15;
  }

  function renderMemory() {
    const start = memoryStart();
    const rows = 16, bytes = c.memory(start, rows * 16);
    const last = st.history[0];
    const written = new Set();
    if (last && last.store_size) for (let i = 0; i < last.store_size; i++) written.add((last.store_address + i) >>> 0);
    const sp = st.regs.gpr[29] >>> 0;
    const out = [];
    for (let r = 0; r < rows; r++) {
      const base = start + r * 16;
      let hexPart = '', ascii = '';
      for (let i = 0; i < 16; i++) {
        const a = base + i, h = bytes.substr((r * 16 + i) * 2, 2);
        const cls = [written.has(a) ? 'w' : '', a === sp ? 'sp' : '', h === '--' ? 'na' : ''].join(' ').trim();
        hexPart += (i === 8 ? '  ' : ' ') + (cls ? `<span class="${cls}">${h}</span>` : h);
        const v = h === '--' ? -1 : parseInt(h, 16);
        const ch = v >= 0x20 && v < 0x7f ? esc(String.fromCharCode(v)) : '.';
        ascii += cls ? `<span class="${cls}">${ch}</span>` : ch;
      }
      const lab = label(base);
      out.push(`${hex8(base)} ${hexPart}  ${ascii}${lab && (r === 0 || symbols.get(lab) === base) ? '  ' + esc(lab) : ''}`);
    }
    $('#memory').innerHTML = out.join('\n');
  }

  function renderMap() {
    const segs = [];
    const kinds = (s) => (s.flags & 1 ? 'code' : s.flags & 2 ? 'data' : 'rodata');
    for (const s of image.segments) {
      if (!s.memsz) continue;
      const k = kinds(s);
      if (s.filesz) segs.push({ start: s.vaddr, end: s.vaddr + Math.min(s.filesz, s.memsz), cls: k, name: k === 'code' ? 'code' : k === 'data' ? 'data' : 'read-only data' });
      if (s.memsz > s.filesz) segs.push({ start: s.vaddr + s.filesz, end: s.vaddr + s.memsz, cls: 'bss', name: 'zero-initialised' });
    }
    const sp = st.regs.gpr[29] >>> 0;
    if (sp < image.stack_top && sp > 0) segs.push({ start: sp, end: image.stack_top, cls: 'stack', name: `stack, sp = ${hx(sp)}` });
    segs.push({ start: image.msg_port, end: image.msg_port + 1, cls: 'port', name: 'message port' });
    segs.push({ start: image.ram_end, end: image.console_port, cls: 'none', name: 'nothing' });
    segs.push({ start: image.console_port, end: image.console_port + 1, cls: 'port', name: 'console port' });
    segs.sort((a, b) => a.start - b.start);
    const regions = [];
    let at = 0;
    for (const s of segs) {
      if (s.start > at) regions.push({ start: at, end: s.start, cls: at < image.ram_end ? 'free' : 'none', name: at < image.ram_end ? 'free RAM' : 'nothing' });
      if (s.end > at) regions.push(s);
      at = Math.max(at, s.end);
    }
    regions.push({ start: 0x10000, end: 0x100000000, cls: 'none', name: 'nothing mapped beyond' });
    // Heights grow with the square root of the size, so a one-byte port
    // and 40 KiB of free RAM are both visible.
    $('#memory-map').innerHTML = regions.reverse().map((g) =>
      `<div class="${g.cls}" data-addr="${g.start}" style="flex-grow:${g.end - g.start > 0x100000 ? 8 : Math.sqrt(g.end - g.start) / 8}" title="${hx(g.start)} to ${hx(g.end - 1)}">` +
      `<span>${esc(g.name)}</span><span>${hex8(g.start)}</span></div>`).join('');
  }

  // The port views: one element per line of the stream (the console's
  // dots in one), the bytes kept aside, so that a long stream stays cheap
  // to draw; a click finds its byte from the character it landed on.
  const portBytes = { message: [], console: [] };
  let portsDrawn = '';
  function byteText(v) {
    // The tool's escaped spelling: \x00, \r, \\ and \xHH, LF kept (a NUL is
    // \x00 there, so that the digits after it read as digits).
    if (v === 0) return ['\\x00', 'nul'];
    if (v === 13) return ['\\r', 'cr'];
    if (v === 10) return ['\n', ''];
    if (v === 92) return ['\\\\', ''];
    if (v >= 0x20 && v < 0x7f) return [String.fromCharCode(v), ''];
    return [`\\x${v.toString(16).padStart(2, '0')}`, 'nul'];
  }
  function drawPort(el, port, log, shown, breakLines) {
    portBytes[port] = log.bytes;
    const skipped = log.total - log.bytes.length;
    const parts = [skipped ? `<i class="sub">(${skipped} earlier bytes)</i>${breakLines ? '\n' : ' '}` : ''];
    let line = '', first = 0;
    const flush = (end) => {
      if (end > first) parts.push(`<span data-port="${port}" data-first="${first}">${line}</span>`);
      line = ''; first = end;
    };
    log.bytes.forEach((b, i) => {
      const [t, cls] = byteText(b[0]);
      line += cls ? `<span class="${cls}">${esc(t)}</span>` : esc(t);
      if (breakLines && b[0] === 10) flush(i + 1);
    });
    flush(log.bytes.length);
    el.innerHTML = parts.join('');
  }
  function renderPorts() {
    const p = c.ports(MESSAGE_SHOWN, CONSOLE_SHOWN);
    const key = [p.message.total, p.console.total, p.message.bytes.length && p.message.bytes[0][1],
      p.console.bytes.length && p.console.bytes[0][1]].join();
    if (key === portsDrawn) return;
    portsDrawn = key;
    drawPort($('#message-port'), 'message', p.message, MESSAGE_SHOWN, true);
    drawPort($('#console-port'), 'console', p.console, CONSOLE_SHOWN, false);
    // Scrolled to the newest bytes in the next frame, with the layout the
    // browser does then anyway, rather than forcing one here.
    const mp = $('#message-port');
    requestAnimationFrame(() => { mp.scrollTop = mp.scrollHeight; });
  }
  // The byte under a click: the characters from the start of its line up
  // to the caret, matched against each byte's escaped spelling.
  function byteAt(ev) {
    const line = ev.target.closest('#message-port span[data-first], #console-port span[data-first]');
    if (!line) return null;
    const caret = document.caretRangeFromPoint(ev.clientX, ev.clientY);
    if (!caret || !line.contains(caret.startContainer)) return null;
    const r = document.createRange();
    r.setStart(line, 0);
    r.setEnd(caret.startContainer, caret.startOffset);
    // The caret sits at the nearer edge of the character clicked: step
    // back over it when the click fell on the character before the caret.
    let chars = r.toString().length;
    const node = caret.startContainer, off = caret.startOffset;
    if (node.nodeType === Node.TEXT_NODE && off > 0) {
      const ch = document.createRange();
      ch.setStart(node, off - 1);
      ch.setEnd(node, off);
      const box = ch.getBoundingClientRect();
      if (ev.clientX >= box.left && ev.clientX <= box.right) chars -= 1;
    }
    const bytes = portBytes[line.dataset.port];
    for (let i = Number(line.dataset.first); i < bytes.length; i++) {
      const n = byteText(bytes[i][0])[0].length;
      if (chars < n) return { port: line.dataset.port, index: i, byte: bytes[i][0], count: bytes[i][1] };
      chars -= n;
    }
    return null;
  }

  // ---- actions -------------------------------------------------------------

  function setRunState(text) { $('#run-state').textContent = text; }

  const yieldNow = (() => {
    const ch = new MessageChannel();
    let pending = [];
    ch.port1.onmessage = () => { const p = pending; pending = []; p.forEach((f) => f()); };
    return () => new Promise((res) => { pending.push(res); ch.port2.postMessage(0); });
  })();

  // Runs in slices of about 16 ms, so that the page keeps answering; at a
  // chosen speed each slice runs what that speed allows for the time since
  // the last one.
  async function startRun(kind, lineTarget = 0, countTarget = 0) {
    if (running) return;
    const run = { kind, lineTarget, stop: false, reason: '' };
    running = run;
    const doing = kind === 'run' ? 'running' : kind === 'over' ? 'stepping over'
      : kind === 'count' ? `running to count ${countTarget}` : `running to line ${lineTarget}`;
    setRunState(doing);
    let budget = 1 << 18, lastPaint = 0, last = performance.now();
    const t0 = last, r0 = c.retired();
    while (!run.stop) {
      const speed = kind === 'count' ? 0 : Number($('#speed').value);
      const now = performance.now();
      let slice = budget;
      if (speed > 0) {
        slice = Math.max(1, Math.floor(speed * (now - last) / 1000));
        if (slice < 1) { await new Promise((r) => setTimeout(r, 20)); continue; }
      }
      last = now;
      const t = performance.now();
      const end = kind !== 'count' && speed > 0 && speed <= 100 ? stepSlowly(slice, run) : c.run(slice, lineTarget, countTarget);
      const took = performance.now() - t;
      if (speed === 0) budget = Math.max(4096, Math.min(1 << 26, Math.floor(budget * (took > 0 ? 16 / took : 2))));
      if (end === 1) { run.reason = `line ${lineTarget} reached`; break; }
      if (end === 2) { run.reason = 'breakpoint'; break; }
      if (end === 3) { run.reason = 'nothing retires: a fault recurs'; break; }
      if (end === 4) { run.reason = `count ${countTarget} reached`; break; }
      if (speed > 0 && speed <= 100) render();
      else if (performance.now() - lastPaint > 150) {
        st = c.state(); renderCounts(); renderRegisters();
        lastPaint = performance.now();
        if (performance.now() - t0 > 0) setRunState(`${doing}, ${((c.retired() - r0) / ((performance.now() - t0) / 1000) / 1e6).toFixed(1)} M instructions/s`);
      }
      await (speed > 0 ? new Promise((r) => setTimeout(r, speed <= 100 ? 1000 / speed : 16)) : yieldNow());
    }
    if (run.kind === 'over') c.tempBreak(-1);
    const ran = { retired: c.retired() - r0, ms: performance.now() - t0 };
    if (run.pausedAt) ran.sliceEndMs = performance.now() - run.pausedAt;
    let t1 = performance.now();
    // Going to a count lands on the first point with that count, as going
    // back to one does.
    if (kind === 'count' && c.retired() === countTarget) c.gotoCount(countTarget);
    else c.settle();
    ran.settleMs = performance.now() - t1;
    running = null;
    t1 = performance.now();
    render();
    ran.renderMs = performance.now() - t1;
    setRunState(run.reason ? `stopped: ${run.reason}` : 'paused');
    ran.endedAt = performance.now();
    window.thriceLastRun = ran;
  }

  // Slow speeds show every step in the history; breakpoints and the line
  // target are checked after each.
  function stepSlowly(n, run) {
    for (let i = 0; i < n; i++) {
      const linesBefore = c.lines();
      c.step(1);
      const s = c.state();
      if (run.lineTarget && c.lines() >= run.lineTarget && c.lines() > linesBefore) return 1;
      if (s.breakpoints.includes(s.regs.pc)) return 2;
    }
    return 0;
  }

  function pause() { if (running) { running.stop = true; running.pausedAt = performance.now(); } }

  // Back to a count is a restore and a short replay; far ahead is a run,
  // in slices like any other, that pause stops.
  const FAR = 2000000;
  function gotoCount(n) {
    if (n > c.retired() + FAR) { startRun('count', 0, n); return; }
    if (!c.gotoCount(n)) showError(`count ${n}: not reached (nothing retires)`);
    render();
  }

  const actions = {
    step: () => { c.step(1); render(); },
    'step-over': () => {
      const ret = c.callReturn();
      if (ret < 0) { c.step(1); render(); return; }
      c.tempBreak(ret);
      startRun('over');
    },
    'run-line': () => startRun('line', c.lines() + 1),
    'run-to-line': () => {
      const n = Number($('#line-target').value);
      if (!Number.isInteger(n) || n <= 0) { showError(`line: '${$('#line-target').value}' is not a line number`); return; }
      startRun('line', n);
    },
    run: () => startRun('run'),
    pause,
    back: () => { c.back(); render(); },
    reset: () => {
      const v = Number($('#reset-status').value);
      if (!Number.isFinite(v) || v < 0 || v > 0xFFFFFFFF) { showError(`Status: '${$('#reset-status').value}' is not a 32-bit value`); return; }
      c.reset(v >>> 0); render(); setRunState('at reset');
    },
    irq: () => { c.irq(); render(); },
    fault: () => { c.fault($('#fault-kind').value); render(); },
    goto: () => {
      const n = Number($('#goto-count').value);
      if (!Number.isSafeInteger(n) || n < 0) { showError(`count: '${$('#goto-count').value}' is not a retired count`); return; }
      gotoCount(n);
    },
    break: () => {
      const a = parseAddress($('#break-input').value);
      if (a === null) { showError(`breakpoint: '${$('#break-input').value}' is neither a symbol nor an address`); return; }
      c.brk(a, st.breakpoints.includes(a) ? 0 : 1); render();
    },
    theme: () => {
      const root = document.documentElement;
      const dark = root.dataset.theme === 'dark' ||
        (!root.dataset.theme && matchMedia('(prefers-color-scheme: dark)').matches);
      root.dataset.theme = dark ? 'light' : 'dark';
    },
    link: () => {
      history.replaceState(null, '', `#count=${c.retired()}`);
      setRunState(`link: ${location.href}`);
    },
  };

  document.addEventListener('click', (ev) => {
    const btn = ev.target.closest('[data-action]');
    if (btn && actions[btn.dataset.action]) {
      if (running && btn.dataset.action !== 'pause' && btn.dataset.action !== 'theme') pause();
      else {
        // A message from an earlier action goes once the next one starts.
        if (btn.dataset.action !== 'theme') $('#load-error').hidden = true;
        actions[btn.dataset.action]();
        if (!running && STOPPED.has(btn.dataset.action)) setRunState('stopped');
      }
      return;
    }
    const line = ev.target.closest('#code li[data-addr]');
    if (line && !line.classList.contains('label') && !running) {
      const a = Number(line.dataset.addr);
      c.brk(a, st.breakpoints.includes(a) ? 0 : 1); render();
      return;
    }
    const region = ev.target.closest('#memory-map div[data-addr]');
    if (region) {
      $('#mem-address').value = hx(Number(region.dataset.addr));
      document.querySelector('input[name="mem-follow"][value="address"]').checked = true;
      renderMemory();
      return;
    }
    const picked = !running && byteAt(ev);
    if (picked) {
      const { count, byte: v, port } = picked;
      const e = c.peek(count);
      const ch = v >= 0x20 && v < 0x7f ? ` '${String.fromCharCode(v)}'` : '';
      $('#byte-info').innerHTML = `byte 0x${v.toString(16).padStart(2, '0')}${esc(ch)} to the ${port} port, ` +
        `stored by instruction <b id="byte-count">${count}</b>` +
        (e ? ` at ${hx(e.pc)} ${esc(label(e.pc))}: <code>${esc(e.text)}</code>` : '') +
        ` <button type="button" data-action="goto-byte" data-count="${count}">go there</button>`;
    }
  });
  actions['goto-byte'] = () => gotoCount(Number(document.querySelector('[data-action="goto-byte"]').dataset.count));
  document.querySelectorAll('input[name="mem-follow"]').forEach((r) => r.addEventListener('change', () => renderMemory()));
  $('#mem-address').addEventListener('input', () => {
    document.querySelector('input[name="mem-follow"][value="address"]').checked = true;
    renderMemory();
  });
  for (const [input, action] of [['#goto-count', 'goto'], ['#line-target', 'run-to-line'], ['#break-input', 'break'], ['#reset-status', 'reset']]) {
    $(input).addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); if (!running) actions[action](); } });
  }

  const keys = { s: 'step', n: 'step-over', l: 'run-line', r: 'run', p: 'pause', Escape: 'pause', b: 'back', i: 'irq', f: 'fault', 0: 'reset' };
  document.addEventListener('keydown', (e) => {
    if (e.target.closest('input, select, textarea') || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'g') { e.preventDefault(); $('#goto-count').focus(); return; }
    const a = keys[e.key];
    if (!a) return;
    e.preventDefault();
    if (running) { if (a === 'pause' || a === 'run') pause(); return; }
    actions[a]();
  });

  async function openFile(file) {
    if (running) { pause(); while (running) await yieldNow(); }
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (loadBytes(bytes, file.name)) { render(); setRunState('at reset'); }
  }
  $('#open-file').addEventListener('change', (e) => { if (e.target.files[0]) openFile(e.target.files[0]); e.target.value = ''; });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    const f = e.dataTransfer && e.dataTransfer.files[0];
    if (f) openFile(f);
  });

  function fromHash() {
    const m = /count=(\d+)/.exec(location.hash);
    if (m && Number.isSafeInteger(Number(m[1]))) {
      gotoCount(Number(m[1]));
      if (!running && Number(m[1]) > 0) setRunState('stopped');
    }
  }
  window.addEventListener('hashchange', fromHash);

  const demo = Uint8Array.from(atob(window.THRICE_IMAGE.base64), (ch) => ch.charCodeAt(0));
  loadBytes(demo, window.THRICE_IMAGE.name);
  render();
  setRunState('at reset');
  fromHash();
  window.thriceReadyAt = performance.now();
  document.body.dataset.ready = '1';
  // For tests and the speed script: the page's own entry points.
  window.thrice = { render, actions, running: () => running !== null, state: () => c.state() };
})();
