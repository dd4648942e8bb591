// node modules_match_native.mjs WEB_DIR NATIVE_TAMRIX FIXED_CLOCK_LIBRARY CORPUS_DIR...
//
// The WebAssembly modules in WEB_DIR give, byte for byte, what the native plug-ins give through
// NATIVE_TAMRIX, for the fuzz seeds in each CORPUS_DIR and for texts that put every kind of byte the
// passes treat apart on each side of their block edges (16, 32 and 64 bytes) and texts of every
// length across them. Both sides see each plug-in's texts in one run, in the same order, with the
// clock stopped at the same second (native_plugin.mjs).
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { nativeResults, stopClock } from './native_plugin.mjs';

const [webDir, tamrix, fixedClock, ...corpora] = process.argv.slice(2);
const kPlugins = [
    { name: 'sql', module: 'TamrixPluginSQL.mjs' },
    { name: 'vornish', module: 'TamrixPluginVornish.mjs' },
];

const bytes = (text) => Buffer.from(text, 'latin1');

function seedTexts() {
    return corpora.flatMap((dir) =>
        readdirSync(dir)
            .sort()
            .map((file) => ({ name: `${dir}/${file}`, text: readFileSync(join(dir, file)) })),
    );
}

// What a pass sees as a class of its own, put astride each block edge: keywords that break a line
// or indent one, blanks and their runs, each line break, separators, bytes from 0x80 up.
const kEdgePieces = [
    'select', ' from ', 'FROM', ' on ', 'left join', 'group by', 'order  by', ' and ', 'InNeR',
    '\r\n', '\n', '\r', '\r\r\n', '  ', '\t', ' \t ', ',', '(', ')', ';', 'on\r\n', '\xA4', '\xC3\xA9', '\x7F',
];
const kEdges = [16, 32, 64, 128];
const kFiller = 'a b, c_d e1 ';

function filler(length) {
    return kFiller.repeat(Math.ceil(length / kFiller.length)).slice(0, length);
}

function edgeTexts() {
    const texts = [];
    for (const piece of kEdgePieces) {
        for (const edge of kEdges) {
            for (let start = edge - piece.length - 1; start <= edge + 1; ++start) {
                const text = filler(start) + piece + filler(edge + 8 - start);
                texts.push({ name: `${JSON.stringify(piece)} at ${start}`, text: bytes(text) });
            }
        }
    }
    const pattern = '  select a,b from t\r\nleft join u on t.x = u.x and\tu.y in (1, 2)\n where ';
    for (let length = 0; length <= 2 * 64 + 2; ++length) {
        texts.push({ name: `the first ${length} bytes of a query`, text: bytes(pattern.repeat(3).slice(0, length)) });
    }
    return texts;
}

function firstDifference(a, b) {
    let at = 0;
    while (at < a.length && at < b.length && a[at] === b[at]) {
        ++at;
    }
    return at;
}

stopClock();
const texts = [...seedTexts(), ...edgeTexts()];
let passed = 0;
let failed = 0;
for (const plugin of kPlugins) {
    const expected = nativeResults({ tamrix, fixedClock }, plugin.name, texts.map(({ text }) => text));
    const { default: loadPlugin } = await import(pathToFileURL(join(webDir, plugin.module)).href);
    const module = await loadPlugin();
    texts.forEach(({ name, text }, index) => {
        const result = module.process(new Uint8Array(text));
        const got = result === null ? null : Buffer.from(result);
        if (got !== null && got.equals(expected[index])) {
            ++passed;
            return;
        }
        if (++failed <= 5) {
            const at = got === null ? 0 : firstDifference(got, expected[index]);
            console.log(`FAIL ${plugin.module}: ${name} (${JSON.stringify(text.toString('latin1'))})`);
            console.log(`  native: ${JSON.stringify(expected[index].toString('latin1'))}`);
            console.log(`  module: ${got === null ? 'no result' : JSON.stringify(got.toString('latin1'))}`);
            console.log(`  first difference at byte ${at}`);
        }
    });
    console.log(`${plugin.module}: ${texts.length} texts against ${tamrix} ${plugin.name}`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 && passed === texts.length * kPlugins.length ? 0 : 1;
