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
  // Every function of the core by its name in exports.cpp; those that
  // answer with a JSON text are read as JSON.
  const fn = (name) => core['_tw_' + name];
  const json = (name) => (...args) => JSON.parse(core.UTF8ToString(fn(name)(...args)));
  const c = {
    load: core.cwrap('tw_load', 'string', ['number', 'number', 'string']),
    reset: fn('reset'), step: fn('step'), callReturn: fn('call_return'), tempBreak: fn('temp_break'),
    run: fn('run'), settle: fn('settle'), gotoEvent: fn('goto_event'), gotoCount: fn('goto_count'),
    back: fn('back'), irq: fn('irq'), fault: core.cwrap('tw_fault', 'number', ['string']),
    schedule: core.cwrap('tw_schedule', 'number', ['string', 'string']),
    brk: fn('break'), retired: fn('retired'), lines: fn('lines'), events: fn('events'),
    state: json('state'), disasm: json('disasm'), ports: json('ports'), image: json('image'), peek: json('peek'),
    names: json('names'),
    memory: (a, n) => core.UTF8ToString(fn('memory')(a, n)),
  };
  // The board's names and fields, as the core states them.
  const NAMES = c.names();
  const REG_NAMES = NAMES.registers;
  const EXC_NAMES = Object.fromEntries(NAMES.exceptions.map((e) => [e.code, e.name]));
  // Coprocessor 0 under the state's keys: each register's name and its
  // fields by name; a field's value is read from its shift and width.
  const COP0 = NAMES.cop0;
  const FIELDS = Object.fromEntries(Object.entries(COP0).map(([k, r]) => [k, Object.fromEntries(r.fields.map((f) => [f.name, f]))]));
  const SR = FIELDS.status, CAUSE = FIELDS.cause;
  const field = (v, f) => Number((BigInt(v >>> 0) >> BigInt(f.shift)) & ((1n << BigInt(f.width)) - 1n));
  const ip2 = (cause) => (field(cause, CAUSE.IP) >> NAMES.interrupt_line) & 1;
  const IEC = `${COP0.status.name}.${SR.IEc.name}`;
  const STACK_BITS = NAMES.status_stack;
  const STACK = STACK_BITS.map((n) => SR[n]);
  // The faults that can be injected: every exception the board raises.
  for (const e of NAMES.exceptions) {
    const o = document.createElement('option');
    o.textContent = e.name;
    o.title = e.words;
    if (e.name === 'Sys') o.selected = true;
    $('#fault-kind').append(o);
  }

  let image = null;        // segments and symbols of the loaded image
  let symbols = new Map(); // name -> address
  let source = null;       // the bundled image's sources, or null for a file of one's own
  let imageKey = '';       // "demo", "nest" or "sha256:HEX", as a link names the image
  let st = null;           // the last state read from the core
  let running = null;      // the run in progress, or null
  let announced = '';      // the last text of the live region

  // Loads an image; `bundled` is one of the page's own (with its sources).
  function loadBytes(bytes, name, bundled = null) {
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
    // Where the ports sit, as the board's map states it.
    $('#msg-port-address').textContent = hx(image.msg_port);
    $('#console-port-address').textContent = hx(image.console_port);
    symbols = new Map(image.symbols.map((s) => [s.name, s.value]));
    source = bundled ? bundled.source : null;
    if (source) {
      source.lineText = source.text.map((t) => t.split('\n'));
      // Local labels from the source (.Lbss_word) name addresses too.
      for (const [addr, names] of Object.entries(source.labels)) {
        for (const n of names) if (!symbols.has(n)) symbols.set(n, Number(addr));
      }
    }
    imageKey = bundled ? bundled.title : '';
    $('#image-name').textContent = image.name;
    const menu = $('#image-select');
    if (bundled) menu.value = bundled.title;
    else {
      let own = menu.querySelector('option[value="own"]');
      if (!own) { own = document.createElement('option'); own.value = 'own'; menu.append(own); }
      own.textContent = `${name} (your file)`;
      menu.value = 'own';
      crypto.subtle.digest('SHA-256', bytes).then((d) => {
        imageKey = 'sha256:' + [...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, '0')).join('');
      });
    }
    renderWelcome();
    return true;
  }

  // An address or a symbol, as typed: 0x1c, 28, print_number_line, main+0x8.
  function parseAddress(text) {
    text = text.trim();
    if (!text) return null;
    const m = /^([A-Za-z_.$][\w.$:]*)(?:\+(\w+))?$/.exec(text);
    if (m && symbols.has(m[1])) return (symbols.get(m[1]) + (m[2] ? Number(m[2]) : 0)) >>> 0;
    const n = Number(text);
    return Number.isFinite(n) && n >= 0 && n <= 0xFFFFFFFF ? n >>> 0 : null;
  }
  // The tool's spelling: "reset_entry+0x28".
  function label(addr) {
    let best = null;
    for (const s of image.symbols) {
      if (s.value <= addr && (addr < s.value + Math.max(s.size, 1)) && (!best || s.value > best.value)) best = s;
    }
    return best ? (addr === best.value ? best.name : `${best.name}+0x${(addr - best.value).toString(16)}`) : '';
  }
  // The function pc is in: the nearest symbol at or below it.
  function functionAt(addr) {
    let best = null;
    for (const s of image.symbols) if (s.value <= addr && (!best || s.value > best.value)) best = s;
    return best;
  }

  // The source line an address came from: [file index, line] or null.
  function sourceAt(addr) {
    if (!source) return null;
    const L = source.lines;
    let lo = 0, hi = L.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (L[mid][0] <= addr) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    if (found < 0 || L[found][1] < 0) return null;
    return [L[found][1], L[found][2]];
  }
  // The comment block right above a source line: the contiguous comment
  // lines found first going up, past any labels and assembler directives
  // between it and the line; what the source says about this step.
  function commentAbove(file, line) {
    const t = source.lineText[file];
    const out = [];
    for (let i = line - 2; i >= 0 && out.length < 8; i--) {
      const s = t[i].trim();
      const comment = s.startsWith('#') || s.startsWith('/*') || s.startsWith('*') || s.startsWith('//');
      if (comment) { out.unshift(t[i]); continue; }
      if (!out.length && (/^[A-Za-z_.$][\w.$]*:/.test(s) || /^\.(cfi|type|globl|align|size)/.test(s))) continue;
      break;
    }
    return out;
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
    renderLink();
    window.thriceRenderTimes = times;
  }

  // The tool's figure: two decimals at most, trailing zeros dropped.
  const figure = (v) => String(Number(v.toFixed(2)));
  function renderCounts() {
    $('#retired').textContent = st.retired;
    $('#events').textContent = st.events;
    $('#exceptions').textContent = st.exceptions;
    $('#lines').textContent = st.lines;
    $('#per-line').textContent = st.lines > 1 ? `${figure(st.per_line)} instructions` : '-';
  }

  // A mark that says "changed" without colour: a triangle, and the word
  // for a screen reader.
  const mark = (changed) => (changed ? '<span class="mark" aria-hidden="true">\u25B8</span><span class="sr">changed</span>' : '');

  function renderRegisters() {
    const r = st.regs, before = st.history.length ? st.history[0].before : null;
    const rows = [];
    for (let i = 0; i < 32; i++) {
      const v = r.gpr[i];
      const changed = before && before.gpr[i] !== v;
      rows.push(`<tr class="${changed ? 'changed' : ''}"><td class="n">$${i}</td><th scope="row">${mark(changed)}${REG_NAMES[i]}</th>` +
        `<td data-reg="${REG_NAMES[i]}">${hex8(v)}</td><td class="n">${signed(v)}</td></tr>`);
    }
    for (const k of ['hi', 'lo', 'pc', 'npc']) {
      const changed = before && before[k] !== r[k];
      rows.push(`<tr class="${changed ? 'changed' : ''}"><td class="n"></td><th scope="row">${mark(changed)}${k}</th>` +
        `<td data-reg="${k}">${hex8(r[k])}</td><td class="n">${k === 'pc' || k === 'npc' ? esc(label(r[k]) ? `<${label(r[k])}>` : '') : signed(r[k])}</td></tr>`);
    }
    $('#registers tbody').innerHTML = rows.join('');

    const ch = (k) => (before && before[k] !== r[k]);
    const row = (k, html) => `<div class="${ch(k) ? 'changed' : ''}">${mark(ch(k))}${html}</div>`;
    const bits = (v) => STACK.map((f) => {
      const on = field(v, f);
      return `<span class="bit ${on ? 'on' : ''}">${f.name}&nbsp;${on}</span>`;
    }).join('');
    const code = field(r.cause, CAUSE.ExcCode);
    const cause = st.exceptions === 0 && r.cause === 0 ? 'no exception yet'
      : `ExcCode ${code} ${EXC_NAMES[code] || '?'} BD ${field(r.cause, CAUSE.BD)} CE ${field(r.cause, CAUSE.CE)}`;
    $('#cop0').innerHTML =
      row('status', `${COP0.status.name} <span data-reg="status">${hex8(r.status)}</span><span class="bits">${bits(r.status)}</span> CU0 ${field(r.status, SR.CU0)}`) +
      row('cause', `${COP0.cause.name} <span data-reg="cause">${hex8(r.cause)}</span> ${cause} IP2 ${ip2(r.cause)}`) +
      row('epc', `${COP0.epc.name} <span data-reg="epc">${hex8(r.epc)}</span> ${esc(label(r.epc) ? `<${label(r.epc)}>` : '')}`) +
      row('badvaddr', `${COP0.badvaddr.name} <span data-reg="badvaddr">${hex8(r.badvaddr)}</span>`) +
      `<div>${COP0.prid.name} <span data-reg="prid">${hex8(st.prid)}</span></div>` +
      `<div class="sub">${COP0.status.name} at reset ${hx(st.reset_status)}` +
      (st.irq_at.length ? `; interrupt requests at ${st.irq_at.join(', ')}` : '') +
      (st.faults.length ? `; faults ${st.faults.map((f) => `${f.kind}@${f.at}`).join(', ')}` : '') + '</div>';
    renderGate();
  }

  // The interrupt gate: a request is taken at a boundary only while
  // Status.IEc is 1; when one is held, say why and what lets it through.
  function renderGate() {
    const r = st.regs, iec = field(r.status, SR.IEc);
    const cell = (name, value, on) => `<span class="gate-cell ${on ? 'on' : ''}">${name} <b>${value}</b></span>`;
    let html = `<span class="gate-row">${cell('request', st.pending ? 'pending' : 'none', st.pending)}` +
      `<span aria-hidden="true">\u2192</span>${cell(IEC, iec, iec)}` +
      `<span aria-hidden="true">\u2192</span>${cell('taken so far', st.interrupts, st.interrupts > 0)}</span>`;
    if (st.pending && !iec) {
      const handler = symbols.has('exception_entry') && imageKey === 'demo'
        ? ' The demo sets IEc only when its exception entry returns (mtc0 in the delay slot of jr), so the request goes through after the first exception: inject a fault (f), or reset with Status 0x00000001.'
        : ' It goes through once the program sets IEc (Status bit 0), or after a reset with Status 0x00000001.';
      html += `<p id="gate-why">The request is held: ${IEC} = 0 masks it, and it waits at every boundary until IEc is 1.${handler}</p>`;
    } else if (st.pending) {
      html += '<p id="gate-why">IEc is 1: the request is taken at the next instruction boundary.</p>';
    }
    $('#gate').innerHTML = html;
  }

  function renderCode() {
    const r = st.regs;
    // A few instructions before pc and more after it: with the source
    // between them, pc stays near the top of the panel.
    const start = Math.max(0, (r.pc >>> 0) - 5 * 4);
    const lines = c.disasm(start, 22);
    const bps = new Set(st.breakpoints);
    const delayTaken = r.delay && r.npc !== ((r.pc + 4) >>> 0);
    const html = [];
    let lastSource = '';
    for (const l of lines) {
      const names = [];
      if (l.label) names.push(l.label);
      if (source && source.labels[l.addr]) for (const n of source.labels[l.addr]) if (!names.includes(n)) names.push(n);
      for (const n of names) html.push(`<li class="label" data-addr="${l.addr}">${esc(n)}:</li>`);
      // The source line, and the comments above it, where it changes.
      const at = sourceAt(l.addr);
      const key = at ? at.join(':') : '';
      if (at && key !== lastSource) {
        const [f, n] = at;
        const tidy = (t) => t.trim().replace(/\s+/g, ' ');
        const comments = commentAbove(f, n).map((t) => `<span class="comment">${esc(tidy(t))}</span>\n`).join('');
        html.push(`<li class="src">${comments}<span class="where">${esc(source.files[f])}:${n}</span> ${esc(tidy(source.lineText[f][n - 1] || ''))}</li>`);
      }
      lastSource = key;
      const cls = [l.addr === r.pc ? (r.delay ? 'pc delay' : 'pc') : '', bps.has(l.addr) ? 'bp' : ''].join(' ');
      // Words outside the executable segments are data: shown as words,
      // unless pc is there.
      const data = l.word !== null && l.addr !== r.pc &&
        !image.segments.some((g) => g.flags & NAMES.segment_exec && l.addr >= g.vaddr && l.addr < g.vaddr + g.memsz);
      const text = l.word === null ? '(no memory)'
        : data ? `${hex8(l.word)}  .word 0x${hex8(l.word)}` : `${hex8(l.word)}  ${l.mnemonic}${l.operands ? ' ' + l.operands : ''}`;
      let note = data ? '   (data)' : '';
      if (!data && l.target_label) note += ` <${l.target_label}>`;
      if (l.addr === r.pc) note += '   <- next';
      if (l.addr === r.pc && r.delay) note += delayTaken ? `; delay slot of a taken branch, then ${hx(r.npc)}` : '; delay slot (branch not taken)';
      const on = bps.has(l.addr);
      html.push(`<li class="${cls}" data-addr="${l.addr}"><button type="button" class="addr" data-bp="${l.addr}" aria-pressed="${on}" ` +
        `title="breakpoint at ${hx(l.addr)}">${hex8(l.addr)}</button>  ${esc(text)}<span class="note">${esc(note)}</span></li>`);
    }
    $('#code').innerHTML = html.join('');
    const fnHere = functionAt(r.pc);
    const at = sourceAt(r.pc);
    $('#code-where').innerHTML = `in <b>${esc(fnHere ? fnHere.name : '(no symbol)')}</b>` +
      ` <span class="sub">pc = ${hx(r.pc)}${label(r.pc) ? ` &lt;${esc(label(r.pc))}&gt;` : ''}` +
      (at ? `, ${esc(source.files[at[0]])}:${at[1]}` : source ? '' : ', no source for this image') + '</span>';
    $('#breakpoints').textContent = st.breakpoints.length
      ? 'breakpoints: ' + st.breakpoints.map((a) => `${hx(a)}${label(a) ? ' <' + label(a) + '>' : ''}`).join(', ') : '';
  }

  function statusTable(before, after) {
    const row = (v, other) => STACK.map((f) => {
      const b = field(v, f);
      const changed = b !== field(other, f);
      return `<td class="${changed ? 'changed' : ''}">${b}${changed ? '<span class="mark" aria-hidden="true">*</span><span class="sr"> changed</span>' : ''}</td>`;
    }).join('');
    return `<table><caption>The KU/IE stack of ${COP0.status.name}, * where a bit changed</caption>` +
      `<thead><tr><th scope="col">${COP0.status.name}</th>${STACK_BITS.map((n) => `<th scope="col">${n}</th>`).join('')}</tr></thead>` +
      `<tbody><tr><th scope="row">before ${hx(before)}</th>${row(before, after)}</tr><tr><th scope="row">after ${hx(after)}</th>${row(after, before)}</tr></tbody></table>`;
  }

  function renderExplain() {
    const h = st.history;
    $('#explain').textContent = h.length ? `${h[0].count}: ${h[0].text}` : `At reset: pc = 0x00000000, Status = ${hx(st.reset_status)}, everything else 0; the next instruction is the first.`;
    $('#history').innerHTML = h.map((e) =>
      `<li class="${e.kind}"><span class="n">${e.count}</span> ${e.kind === 'exception' ? '<b>exception</b> ' : ''}${esc(e.text)}</li>`).join('');
    const sc = st.status_change, panel = $('#exception-panel');
    if (!sc) { panel.hidden = true; return; }
    panel.hidden = false;
    const ago = st.events - sc.event;
    const when = ago === 0 ? 'just now' : `${ago} event${ago === 1 ? '' : 's'} ago`;
    if (sc.kind === 'exception') {
      const bd = field(sc.cause, CAUSE.BD);
      panel.innerHTML = `<h3>Exception entry, ${when} (at count ${sc.count})</h3>` +
        `<p>${COP0.cause.name}: <b data-exc="${sc.exc}">${sc.exc}</b> (ExcCode ${sc.exc_code}, ${esc(sc.exc_words)}). ` +
        `The victim is the instruction at ${hx(sc.pc)}${esc(label(sc.pc) ? ` <${label(sc.pc)}>` : '')}; it does not retire.</p>` +
        `<p>${COP0.epc.name} = <b data-field="epc">${hx(sc.epc)}</b>: ` +
        (bd ? `the victim sits in the delay slot of the branch at ${hx(sc.epc)}, so ${COP0.epc.name} names the branch and ` +
              `<b data-field="bd">BD = 1</b>: returning re-runs the branch and then its slot.`
            : `the victim itself, <b data-field="bd">BD = 0</b>: returning runs it again.`) +
        (sc.exc === 'AdEL' || sc.exc === 'AdES' ? ` ${COP0.badvaddr.name} = ${hx(sc.badvaddr)}.` : '') + `</p>` +
        `<p>The KU/IE stack is pushed: the current pair moves to previous, previous to old, and the current pair ` +
        `becomes kernel mode with interrupts off.</p>${statusTable(sc.before.status, sc.after.status)}` +
        `<p>pc = ${hx(sc.after.pc)} (the exception vector), ${COP0.cause.name} = ${hx(sc.cause)}.</p>`;
    } else {
      panel.innerHTML = `<h3>RFE, ${when} (at count ${sc.count})</h3>` +
        `<p>The KU/IE stack pops: previous moves to current, old to previous (old keeps its value).</p>` +
        statusTable(sc.before.status, sc.after.status) +
        `<p>RFE at ${hx(sc.pc)}${esc(label(sc.pc) ? ` <${label(sc.pc)}>` : '')}; the next instruction is at ${hx(sc.after.pc)}.</p>`;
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
    const kinds = (s) => (s.flags & NAMES.segment_exec ? 'code' : s.flags & NAMES.segment_write ? 'data' : 'rodata');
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
    // The console port is the last byte the board decodes.
    regions.push({ start: image.console_port + 1, end: 0x100000000, cls: 'none', name: 'nothing mapped beyond' });
    // Heights grow with the square root of the size, so a one-byte port
    // and 40 KiB of free RAM are both visible.
    $('#memory-map').innerHTML = regions.reverse().map((g) =>
      `<button type="button" class="${g.cls}" data-addr="${g.start}" style="flex-grow:${g.end - g.start > 0x100000 ? 8 : Math.sqrt(g.end - g.start) / 8}" ` +
      `title="show ${hx(g.start)} to ${hx(g.end - 1)}"><span>${esc(g.name)}</span><span>${hex8(g.start)}</span></button>`).join('');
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

  // The run state is redrawn often and is not announced; the live region
  // gets a sentence only when something has happened.
  function setRunState(text) { $('#run-state').textContent = text; }
  function announce(text) {
    if (text === announced) return;
    announced = text;
    $('#announce').textContent = text;
  }
  function announceStep() {
    if (st && st.history.length) announce(`${st.history[0].count}: ${st.history[0].text}`);
  }

  const yieldNow = (() => {
    const ch = new MessageChannel();
    let pending = [];
    ch.port1.onmessage = () => { const p = pending; pending = []; p.forEach((f) => f()); };
    return () => new Promise((res) => { pending.push(res); ch.port2.postMessage(0); });
  })();

  // After this many instructions without an end in sight, a run that
  // should end by itself says why it may not.
  const LONG = 5000000;

  // Runs in slices of about 16 ms, so that the page keeps answering; at a
  // chosen speed each slice runs what that speed allows for the time since
  // the last one.
  async function startRun(kind, lineTarget = 0, countTarget = 0, callee = '') {
    if (running) return;
    const run = { kind, lineTarget, stop: false, reason: '' };
    running = run;
    $('#run-note').textContent = '';
    const doing = kind === 'run' ? 'running' : kind === 'over' ? 'stepping over'
      : kind === 'count' ? `running to count ${countTarget}` : `running to line ${lineTarget}`;
    setRunState(doing);
    let budget = 1 << 18, lastPaint = 0, last = performance.now(), noted = false;
    const t0 = last, r0 = c.retired(), lines0 = c.lines();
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
      if (end === 2) { run.reason = kind === 'over' ? 'the call returned' : 'breakpoint'; break; }
      if (end === 3) { run.reason = 'nothing retires: a fault recurs'; break; }
      if (end === 4) { run.reason = `count ${countTarget} reached`; break; }
      const ran = c.retired() - r0;
      if (!noted && ran > LONG && (kind === 'over' || (kind === 'line' && c.lines() === lines0))) {
        noted = true;
        const note = kind === 'over'
          ? `The call to ${callee || 'this routine'} has not returned after ${ran} instructions` +
            (callee === 'main' ? ': main never returns (it prints for ever), so step over cannot finish. Pause with p.' : '; it may never return. Pause with p.')
          : `No new line after ${ran} instructions: the program may print no more lines, so run to line cannot finish. Pause with p.`;
        $('#run-note').textContent = note;
        announce(note);
      }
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
    const stopped = run.reason ? `stopped: ${run.reason}` : 'paused';
    setRunState(stopped);
    announce(`${stopped} at count ${st.retired}`);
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
  // The furthest point in events a link replays at once.
  const MAX_LINK_EVENTS = 100000000;
  function gotoCount(n) {
    if (n > c.retired() + FAR) { startRun('count', 0, n); return; }
    if (!c.gotoCount(n)) showError(`count ${n}: not reached (nothing retires)`);
    render();
  }

  function toggleBreakpoint(a) { c.brk(a, st.breakpoints.includes(a) ? 0 : 1); render(); }

  function pickByte(port, index) {
    const bytes = portBytes[port];
    if (!(index >= 0 && index < bytes.length)) return false;
    const [v, count] = bytes[index];
    const e = c.peek(count);
    const ch = v >= 0x20 && v < 0x7f ? ` '${String.fromCharCode(v)}'` : '';
    $('#byte-info').innerHTML = `byte 0x${v.toString(16).padStart(2, '0')}${esc(ch)} to the ${port} port, ` +
      `stored by instruction <b id="byte-count">${count}</b>` +
      (e ? ` at ${hx(e.pc)}${esc(label(e.pc) ? ` <${label(e.pc)}>` : '')}: <code>${esc(e.text)}</code>` : '') +
      ` <button type="button" data-action="goto-byte" data-count="${count}">go there</button>`;
    return true;
  }

  const actions = {
    step: () => { c.step(1); render(); announceStep(); },
    'step-over': () => {
      const ret = c.callReturn();
      if (ret < 0) { c.step(1); render(); announceStep(); return; }
      const callee = (c.disasm(st.regs.pc, 1)[0].target_label || '').replace(/\+.*/, '');
      c.tempBreak(ret);
      startRun('over', 0, 0, callee);
    },
    'run-line': () => startRun('line', c.lines() + 1),
    'run-to-line': () => {
      const n = Number($('#line-target').value);
      if (!Number.isInteger(n) || n <= 0) { showError(`line: '${$('#line-target').value}' is not a line number`); return; }
      startRun('line', n);
    },
    run: () => startRun('run'),
    pause,
    back: () => { c.back(); render(); announceStep(); },
    reset: () => {
      const v = Number($('#reset-status').value);
      if (!Number.isFinite(v) || v < 0 || v > 0xFFFFFFFF) { showError(`Status: '${$('#reset-status').value}' is not a 32-bit value`); return; }
      c.reset(v >>> 0); render(); setRunState('at reset'); announce('at reset');
    },
    irq: () => { c.irq(); render(); announce(st.pending && !field(st.regs.status, SR.IEc) ? `interrupt requested; held: ${IEC} is 0` : 'interrupt requested'); },
    fault: () => { c.fault($('#fault-kind').value); render(); announce(`${$('#fault-kind').value} at the next instruction`); },
    goto: () => {
      const n = Number($('#goto-count').value);
      if (!/^\d+$/.test($('#goto-count').value.trim()) || !Number.isSafeInteger(n)) { showError(`count: '${$('#goto-count').value}' is not a retired count`); return; }
      gotoCount(n);
    },
    break: () => {
      const a = parseAddress($('#break-input').value);
      if (a === null) { showError(`breakpoint: '${$('#break-input').value}' is neither a symbol nor an address`); return; }
      toggleBreakpoint(a);
    },
    who: () => {
      const port = $('#byte-port').value, n = Number($('#byte-index').value);
      const total = st[port === 'message' ? 'message_bytes' : 'console_bytes'];
      const shown = portBytes[port].length;
      const index = n - 1 - (total - shown);
      if (!/^\d+$/.test($('#byte-index').value.trim()) || n < 1 || n > total) { showError(`byte: '${$('#byte-index').value}' is not a byte of the ${port} port (1 to ${total})`); return; }
      if (!pickByte(port, index)) showError(`byte ${n}: no longer kept (the page keeps the newest ${shown})`);
    },
    theme: () => {
      const root = document.documentElement;
      const dark = root.dataset.theme === 'dark' ||
        (!root.dataset.theme && matchMedia('(prefers-color-scheme: dark)').matches);
      root.dataset.theme = dark ? 'light' : 'dark';
      try { localStorage.setItem('thrice-theme', root.dataset.theme); } catch { /* a page from a file may have no storage */ }
      themeButton();
    },
    link: () => {
      history.replaceState(null, '', '#' + linkHash());
      setRunState('link made: the address bar holds the whole run');
      renderLink();
    },
    'tour-start': () => showStop(0),
    'tour-next': () => showStop(tourAt + 1),
    'tour-prev': () => showStop(tourAt - 1),
  };

  function themeButton() {
    const root = document.documentElement;
    const dark = root.dataset.theme === 'dark' || (!root.dataset.theme && matchMedia('(prefers-color-scheme: dark)').matches);
    $('[data-action="theme"]').setAttribute('aria-pressed', String(dark));
  }

  document.addEventListener('click', (ev) => {
    const btn = ev.target.closest('[data-action]');
    if (btn && actions[btn.dataset.action]) {
      if (running && !['pause', 'theme'].includes(btn.dataset.action)) pause();
      else {
        // A message from an earlier action goes once the next one starts.
        if (btn.dataset.action !== 'theme') $('#load-error').hidden = true;
        actions[btn.dataset.action]();
        if (!running && STOPPED.has(btn.dataset.action)) setRunState('stopped');
      }
      return;
    }
    const bp = ev.target.closest('#code li[data-addr]:not(.label)');
    if (bp && !running) { toggleBreakpoint(Number(bp.dataset.addr)); return; }
    const region = ev.target.closest('#memory-map [data-addr]');
    if (region) {
      $('#mem-address').value = hx(Number(region.dataset.addr));
      document.querySelector('input[name="mem-follow"][value="address"]').checked = true;
      renderMemory();
      return;
    }
    const picked = !running && byteAt(ev);
    if (picked) pickByte(picked.port, picked.index);
  });
  actions['goto-byte'] = () => gotoCount(Number(document.querySelector('[data-action="goto-byte"]').dataset.count));
  document.querySelectorAll('input[name="mem-follow"]').forEach((r) => r.addEventListener('change', () => renderMemory()));
  $('#mem-address').addEventListener('input', () => {
    document.querySelector('input[name="mem-follow"][value="address"]').checked = true;
    renderMemory();
  });
  for (const [input, action] of [['#goto-count', 'goto'], ['#line-target', 'run-to-line'], ['#break-input', 'break'],
    ['#reset-status', 'reset'], ['#byte-index', 'who']]) {
    $(input).addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); if (!running) { $('#load-error').hidden = true; actions[action](); } } });
  }

  const keys = { s: 'step', n: 'step-over', l: 'run-line', r: 'run', p: 'pause', Escape: 'pause', b: 'back', i: 'irq', f: 'fault', 0: 'reset' };
  document.addEventListener('keydown', (e) => {
    // Typing in a field is typing; a focused button takes Enter and space.
    if (e.target.closest('input, select, textarea')) return;
    if (e.target.closest('button, a') && (e.key === 'Enter' || e.key === ' ')) return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'g') { e.preventDefault(); $('#goto-count').focus(); return; }
    const a = keys[e.key];
    if (!a) return;
    e.preventDefault();
    if (running) { if (a === 'pause' || a === 'run') pause(); return; }
    $('#load-error').hidden = true;
    actions[a]();
    if (!running && STOPPED.has(a)) setRunState('stopped');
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

  // ---- images, links and the tour ------------------------------------------

  const bundled = new Map(window.THRICE_IMAGES.map((b) => [b.title, b]));
  const TOUR = window.THRICE_TOUR;
  function loadBundled(title) {
    const b = bundled.get(title);
    return loadBytes(Uint8Array.from(atob(b.base64), (ch) => ch.charCodeAt(0)), b.name, b);
  }
  for (const b of bundled.values()) {
    const o = document.createElement('option');
    o.value = b.title;
    o.textContent = `${b.title}: ${TOUR.welcome[b.title].menu}`;
    $('#image-select').append(o);
  }
  $('#image-select').addEventListener('change', async (e) => {
    if (running) { pause(); while (running) await yieldNow(); }
    if (bundled.has(e.target.value) && loadBundled(e.target.value)) { render(); setRunState('at reset'); announce(`${e.target.value} loaded, at reset`); }
  });

  // The whole run in a link: the image, Status at reset, every interrupt
  // request and fault, the breakpoints and the point, counted in events.
  function linkHash() {
    const parts = [`image=${imageKey || 'own'}`];
    if (st.reset_status) parts.push(`status=${hx(st.reset_status)}`);
    if (st.irq_at.length) parts.push(`irq=${st.irq_at.join(',')}`);
    if (st.faults.length) parts.push(`fault=${st.faults.map((f) => `${f.kind}@${f.at}`).join(',')}`);
    if (st.breakpoints.length) parts.push(`break=${st.breakpoints.map(hx).join(',')}`);
    // Far into a run the point is its retired count, which a link runs to
    // in slices (the first point with that count).
    parts.push(st.events > MAX_LINK_EVENTS ? `count=${st.retired}` : `events=${st.events}`);
    return parts.join('&');
  }
  // The same run taken to the tool: it stops after the same events.
  function toolCommand() {
    const args = ['thrice', 'run'];
    if (imageKey === 'nest') args.push('build-web/cmake/nest.elf');
    else if (imageKey !== 'demo') args.push(image.name);
    if (st.reset_status) args.push('--status', hx(st.reset_status));
    if (st.irq_at.length) args.push('--irq-at', st.irq_at.join(','));
    for (const f of st.faults) args.push('--fault', `${f.kind}@${f.at}`);
    if (st.events > MAX_LINK_EVENTS) args.push('--instructions', String(st.retired), '--console', '-');
    else args.push('--events', String(st.events), '--console', '-');
    return args.join(' ');
  }
  function renderLink() {
    const href = location.href.replace(/#.*$/, '') + '#' + linkHash();
    const a = $('#link-url');
    a.href = href;
    a.textContent = '#' + linkHash();
    $('#link-command').textContent = toolCommand();
    $('#link-extra').textContent = (st.breakpoints.length ? 'Breakpoints stay with the page; the tool has none. ' : '') +
      (imageKey.startsWith('sha256:') || !imageKey ? `The link names your file by its SHA-256; whoever opens it must open the same file first.` : '');
  }

  // Reads a link; every value is checked first, and a bad one gets a
  // message that names it. Returns the stop's number for a tour link.
  const digits = (v) => /^\d{1,15}$/.test(v);
  function parseLink(hash) {
    const out = { errors: [] };
    const text = hash.replace(/^#/, '');
    if (!text) return out;
    for (const part of text.split('&')) {
      const eq = part.indexOf('=');
      const k = eq < 0 ? part : part.slice(0, eq);
      const v = eq < 0 ? '' : decodeURIComponent(part.slice(eq + 1));
      const bad = (why) => out.errors.push(`link: ${k} '${v}' ${why}`);
      if (k === 'count' || k === 'events') {
        if (!digits(v)) bad(`is not a ${k === 'count' ? 'retired count' : 'number of events'} (digits only, below 10^15)`);
        // A point in events is replayed at once, which a far one would
        // make a long wait with no pause; a count runs in slices.
        else if (k === 'events' && Number(v) > MAX_LINK_EVENTS) bad(`is further than a link replays at once (${MAX_LINK_EVENTS}); count=N runs there in slices`);
        else out[k] = Number(v);
      }
      else if (k === 'status') { const n = Number(v); if (/^(0x[0-9a-f]{1,8}|\d{1,10})$/i.test(v) && n <= 0xFFFFFFFF) out.status = n >>> 0; else bad('is not a 32-bit value'); }
      else if (k === 'irq') { const l = v.split(','); if (l.every(digits)) out.irq = l.join(','); else bad('is not a list of retired counts'); }
      else if (k === 'fault') {
        const l = v.split(',');
        if (l.every((f) => { const m = /^(\w+)@(\d{1,15})$/.exec(f); return m && Object.values(EXC_NAMES).includes(m[1]); })) out.fault = l.join(',');
        else bad(`is not a list of KIND@COUNT (kinds: ${Object.values(EXC_NAMES).join(' ')})`);
      } else if (k === 'break') { out.breakText = v.split(','); }
      else if (k === 'image') { if (/^(\w+|sha256:[0-9a-f]{64})$/.test(v)) out.image = v; else bad('names no image'); }
      else if (k === 'tour') { if (digits(v) && Number(v) >= 1 && Number(v) <= TOUR.stops.length) out.tour = Number(v); else bad(`is not a stop of the tour (1 to ${TOUR.stops.length})`); }
      else out.errors.push(`link: '${k}' is not part of a link (image, status, irq, fault, break, events, count, tour)`);
    }
    return out;
  }

  function applyLink(hash) {
    const l = parseLink(hash);
    if (l.errors.length) { showError(l.errors.join('; ')); return false; }
    if (l.image && l.image.startsWith('sha256:') && l.image !== imageKey) {
      showError(`link: made with a file of its own (${l.image.slice(0, 19)}...), not this page's ${imageKey || 'file'}: open that file, then follow the link again`);
      return false;
    }
    if (l.image && !l.image.startsWith('sha256:') && l.image !== 'own') {
      if (!bundled.has(l.image)) { showError(`link: image '${l.image}' is not one of this page's (${[...bundled.keys()].join(', ')})`); return false; }
      if (l.image !== imageKey) loadBundled(l.image);
    }
    c.reset(l.status ?? 0);
    $('#reset-status').value = hx(l.status ?? 0);
    if ((l.irq || l.fault) && !c.schedule(l.irq || '', l.fault || '')) { showError('link: the schedule was refused'); return false; }
    for (const t of l.breakText || []) {
      const a = parseAddress(t);
      if (a === null) { showError(`link: break '${t}' is neither a symbol nor an address`); return false; }
      c.brk(a, 1);
    }
    if (l.events !== undefined) c.gotoEvent(l.events);
    if (l.count !== undefined) gotoCount(l.count);
    else render();
    if (!running) setRunState(c.events() > 0 ? 'stopped' : 'at reset');
    if (l.tour) showStop(l.tour - 1, false);
    return true;
  }

  let tourAt = -1;
  // Shows stop i of the tour and goes to its point.
  function showStop(i, go = true) {
    if (i < 0 || i >= TOUR.stops.length) return;
    tourAt = i;
    const s = TOUR.stops[i];
    if (go) {
      $('#load-error').hidden = true;
      applyLink(s.link);
      history.replaceState(null, '', '#' + s.link + `&tour=${i + 1}`);
    }
    $('#tour').innerHTML = `<h2 id="tour-title">Tour, stop ${i + 1} of ${TOUR.stops.length}: ${esc(s.title)}</h2>` +
      `<p>${esc(s.text)} <a href="#${esc(s.link)}&amp;tour=${i + 1}">link to this stop</a></p>` +
      `<div class="row"><button type="button" data-action="tour-prev" ${i === 0 ? 'disabled' : ''}>previous stop</button>` +
      `<button type="button" data-action="tour-next" ${i === TOUR.stops.length - 1 ? 'disabled' : ''}>next stop</button></div>`;
    $('#tour').hidden = false;
    $('#welcome').hidden = true;
    announce(`Tour stop ${i + 1}: ${s.title}`);
  }

  function renderWelcome() {
    const w = TOUR.welcome[imageKey] || TOUR.welcome.own;
    $('#welcome-text').textContent = w.text;
    $('[data-action="tour-start"]').hidden = imageKey !== 'demo';
  }

  function fromHash() {
    if (!location.hash) return;
    $('#load-error').hidden = true;
    applyLink(location.hash);
  }
  window.addEventListener('hashchange', fromHash);

  // The theme: the one chosen here before, else the system's.
  try {
    const kept = localStorage.getItem('thrice-theme');
    if (kept === 'dark' || kept === 'light') document.documentElement.dataset.theme = kept;
  } catch { /* no storage: follow the system */ }
  themeButton();
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', themeButton);

  loadBundled('demo');
  render();
  setRunState('at reset');
  fromHash();
  window.thriceReadyAt = performance.now();
  document.body.dataset.ready = '1';
  // For tests and the speed script: the page's own entry points.
  window.thrice = { render, actions, running: () => running !== null, state: () => c.state(), tour: TOUR, linkHash, toolCommand };
})();
