// node bench/web_bench.mjs CORPUS WEB_DIR NPM_DIR NATIVE_BIN
//
// The WebAssembly modules' speed on the benchmark corpus, in node and in headless Chromium, beside
// the native plug-ins' (tamrix_bench, which takes the processor's fastest forms; the modules are
// the portable code). Each figure is the median of kRuns calls on the whole corpus after one call
// to warm up, in MB/s of input; a call includes copying the text into the module and the result
// out, as a caller of process() gets it.
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { findChromium, launchChromium } from '../tests/web/chromium.mjs';
import { servePage } from '../tests/web/page_server.mjs';

const [corpus, webDir, npmDir, nativeBin] = process.argv.slice(2);
const kRuns = 7;
const kPlugins = [
    { name: 'SQL', module: 'TamrixPluginSQL.mjs' },
    { name: 'Vornish', module: 'TamrixPluginVornish.mjs' },
];
const megabytes = statSync(corpus).size / 1e6;

function nativeMedians() {
    const out = execFileSync(join(nativeBin, 'tamrix_bench'), [
        `--corpus=${corpus}`, '--benchmark_filter=^(SQL|Vornish)/corpus/', `--benchmark_repetitions=${kRuns}`,
        '--benchmark_report_aggregates_only=true', '--benchmark_format=json',
    ], { maxBuffer: 1 << 26 });
    const medians = {};
    for (const run of JSON.parse(out).benchmarks.filter((b) => b.aggregate_name === 'median')) {
        const seconds = run.real_time * { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 }[run.time_unit];
        medians[run.run_name.split('/')[0]] = megabytes / seconds;
    }
    return medians;
}

// Runs in node and, as a string, in the page: the median MB/s of each plug-in's module.
async function measure(modules, text, runs, megabytes) {
    const medians = {};
    for (const [name, url] of Object.entries(modules)) {
        const plugin = await (await import(url)).default();
        plugin.process(text);
        const times = [];
        for (let run = 0; run < runs; ++run) {
            const start = performance.now();
            plugin.process(text);
            times.push(performance.now() - start);
        }
        times.sort((a, b) => a - b);
        medians[name] = megabytes / (times[Math.floor(runs / 2)] / 1000);
    }
    return medians;
}

async function chromiumMedians() {
    const server = await servePage(webDir, { '/corpus.sql': corpus });
    const browser = await launchChromium(npmDir, findChromium() ?? 'chromium');
    try {
        const page = await browser.newPage();
        await page.goto(`${server.base}/index.html`);
        const modules = Object.fromEntries(kPlugins.map(({ name, module }) => [name, `${server.base}/${module}`]));
        return await page.evaluate(
            async ([source, modules, runs, megabytes]) => {
                const text = new Uint8Array(await (await fetch('/corpus.sql')).arrayBuffer());
                return (0, eval)(`(${source})`)(modules, text, runs, megabytes);
            },
            [measure.toString(), modules, kRuns, megabytes],
        );
    } finally {
        await browser.close();
        server.close();
    }
}

const text = new Uint8Array(readFileSync(corpus));
const modules = Object.fromEntries(kPlugins.map(({ name, module }) => [name, pathToFileURL(join(webDir, module)).href]));
const native = nativeMedians();
const node = await measure(modules, text, kRuns, megabytes);
const browser = await chromiumMedians();
console.log(`corpus: ${megabytes.toFixed(1)} MB; median of ${kRuns} calls; MB/s of input (time against native)`);
console.log(`| plug-in | native | Chromium | node ${process.version} |`);
console.log('|---|---|---|---|');
for (const { name } of kPlugins) {
    const cell = (rate) => `${rate.toFixed(0)} (${(native[name] / rate).toFixed(2)}×)`;
    console.log(`| ${name} | ${native[name].toFixed(0)} | ${cell(browser[name])} | ${cell(node[name])} |`);
}
