// Puts the page together: one HTML file with its style, the WebAssembly
// core (its module inside the script), the page's script and the demo
// image, so that it opens from a file with nothing fetched.
//   node build_page.mjs CORE.js IMAGE.elf OUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, basename } from 'node:path';
import { fileURLToPath } from 'node:url';

const [core, image, output] = process.argv.slice(2);
if (!core || !image || !output) {
  console.error('usage: node build_page.mjs CORE.js IMAGE.elf OUT.html');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const read = (f) => readFileSync(f, 'utf8');
// A script's text may not hold "</script"; JavaScript reads "<\/script" the same.
const inline = (text) => text.replace(/<\/(script)/gi, '<\\/$1');

const imageBytes = readFileSync(image);
const html = read(join(here, 'page.html'))
  .replace('/*STYLE*/', () => read(join(here, 'page.css')))
  .replace('/*CORE*/', () => inline(read(core)))
  .replace('/*IMAGE*/', () =>
    `window.THRICE_IMAGE = { name: ${JSON.stringify(basename(image))}, base64: "${imageBytes.toString('base64')}" };`)
  .replace('/*PAGE*/', () => inline(read(join(here, 'page.js'))));
writeFileSync(output, html);
console.log(`${output}: ${html.length} bytes`);
