// Times @bbob/html with the HTML5 preset over the bodies in a folder: the 100
// typical posts together, then each hostile body; median of the runs.
const fs = require('fs');
const path = require('path');
const html = require('@bbob/html');
const preset = require('@bbob/preset-html5');
const render = html.default || html.render || html;
const presetFn = (preset.default || preset)();

const dir = process.argv[2];
const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
const typical = [];
for (let i = 0; i < 100; i++) typical.push(read(`typical-${i}.txt`));

function time(label, bodies, runs) {
  for (let i = 0; i < 3; i++) for (const b of bodies) render(b, presetFn);
  const times = [];
  for (let r = 0; r < runs; r++) {
    const t0 = process.hrtime.bigint();
    for (const b of bodies) render(b, presetFn);
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  const chars = bodies.reduce((n, b) => n + b.length, 0);
  console.log(`${label}\t${chars} chars\tmedian ${times[Math.floor(runs / 2)].toFixed(3)} ms\tfastest ${times[0].toFixed(3)} ms`);
}

time('typical x100', typical, 30);
for (const name of ['hostile-60000.txt', 'unclosed-60000.txt', 'smilies-20000.txt', 'links-130000.txt', 'mixed.txt'])
  time(name, [read(name)], 10);
