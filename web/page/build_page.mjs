// Puts the page together: one HTML file with its style, the WebAssembly
// core (its module inside the script), the page's script, the tour and the
// bundled images, so that it opens from a file with nothing fetched.
//   node build_page.mjs CORE.js OUT.html TITLE=IMAGE.elf=DEBUG.elf...
// Each image comes with its debug file (the same loaded bytes with line
// tables; for an image assembled with -g, the image itself). The line table
// decides which source line each instruction word came from; the page shows
// that line, the comment block and labels above it, and the files they are
// in. Nothing about the sources is kept by hand.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, basename, resolve, relative, isAbsolute } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';

const [core, output, ...images] = process.argv.slice(2);
if (!core || !output || images.length === 0 || images.some((i) => i.split('=').length !== 3)) {
  console.error('usage: node build_page.mjs CORE.js OUT.html TITLE=IMAGE.elf=DEBUG.elf...');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const read = (f) => readFileSync(f, 'utf8');
// A script's text may not hold "</script"; JavaScript reads "<\/script" the same.
const inline = (text) => text.replace(/<\/(script)/gi, '<\\/$1');
const readelf = process.env.THRICE_MIPS_READELF || 'mips-linux-gnu-readelf';

// The decoded line table: for every row the file, line and first address.
// A row covers the addresses up to the next row's; of several rows at one
// address (views of one spot) the last is the line the instruction shows.
function lineTable(debugFile) {
  let text;
  try {
    text = execFileSync(readelf, ['-W', '--debug-dump=decodedline', debugFile], { encoding: 'utf8', maxBuffer: 64 << 20 });
  } catch (e) {
    console.error(`build_page: ${debugFile}: ${readelf} could not read its line table: ${e.message}`);
    process.exit(1);
  }
  const rows = [];
  let file = null;
  for (const raw of text.split('\n')) {
    const line = raw.trimEnd();
    let m = /^(?:CU: )?(.+\.\w+):$/.exec(line);
    if (m) { file = m[1]; continue; }
    m = /^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+|\d+)\b/.exec(line);
    if (!m || !file || basename(file) !== m[1]) continue;
    rows.push({ file, line: m[2] === '-' ? 0 : Number(m[2]), addr: Number(m[3]) });
  }
  return rows;
}

function sourcePath(file) {
  const full = isAbsolute(file) ? file : resolve(root, file);
  return { full, shown: relative(root, full) };
}

// What the page needs of an image's sources: the text of each file, for
// each address range its file and line, and the labels the source puts at
// an address (local ones such as .Lbss_word included, which the symbol
// table leaves out).
function sources(debugFile) {
  const rows = lineTable(debugFile);
  const files = [], index = new Map(), texts = [];
  const fileOf = (f) => {
    if (!index.has(f)) {
      const p = sourcePath(f);
      index.set(f, files.length);
      files.push(p.shown);
      texts.push(read(p.full).split('\n'));
    }
    return index.get(f);
  };
  // Addresses ascending; the last row at an address wins.
  const byAddr = new Map();
  for (const r of rows) byAddr.set(r.addr, r);
  const sorted = [...byAddr.values()].sort((a, b) => a.addr - b.addr);
  const lines = [];
  for (const r of sorted) {
    if (r.line === 0) { lines.push([r.addr, -1, 0]); continue; }
    lines.push([r.addr, fileOf(r.file), r.line]);
  }
  // Labels: a line "name:" directly above an assembly line (only comments
  // and blank lines between) labels its address.
  const labels = {};
  for (const [addr, f, line] of lines) {
    if (f < 0 || !/\.[sS]$/.test(files[f])) continue;
    const t = texts[f];
    for (let i = line - 2; i >= 0; i--) {
      const s = t[i].trim();
      const m = /^([A-Za-z_.$][\w.$]*):\s*(#.*|\/\*.*)?$/.exec(s);
      if (m) { (labels[addr] ||= []).unshift(m[1]); continue; }
      if (s === '' || s.startsWith('#') || s.startsWith('/*') || s.startsWith('*') || s.startsWith('//') ||
          s.startsWith('.cfi') || /^\.(type|globl|align|size)\b/.test(s)) continue;
      break;
    }
  }
  return { files, text: texts.map((t) => t.join('\n')), lines, labels };
}

const bundled = images.map((entry) => {
  const [title, elf, debug] = entry.split('=');
  return { title, name: basename(elf), base64: readFileSync(elf).toString('base64'), source: sources(debug) };
});
const tour = JSON.parse(read(join(here, 'tour.json')));

const html = read(join(here, 'page.html'))
  .replace('/*STYLE*/', () => read(join(here, 'page.css')))
  .replace('/*CORE*/', () => inline(read(core)))
  .replace('/*IMAGE*/', () => inline(`window.THRICE_IMAGES = ${JSON.stringify(bundled)};\nwindow.THRICE_TOUR = ${JSON.stringify(tour)};`))
  .replace('/*PAGE*/', () => inline(read(join(here, 'page.js'))));
writeFileSync(output, html);
console.log(`${output}: ${html.length} bytes`);
