// node shown_bytes_test.mjs WEB_DIR: how the playground splits a result into what it shows.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const webDir = process.argv.at(-1);
const { shownPieces } = await import(pathToFileURL(join(webDir, 'shown_bytes.mjs')).href);

// [what, bytes, pieces as "kind:text"]
const kCases = [
    ['plain ASCII', [0x61, 0x20, 0x62], ['text:a b']],
    ['each line break and a TAB apart', [0x61, 0x0d, 0x0a, 0x0a, 0x0d, 0x09, 0x62],
        ['text:a', 'crlf:\r\n', 'lf:\n', 'cr:\r', 'tab:\t', 'text:b']],
    ['CR CR LF: a lone CR, then CR LF', [0x0d, 0x0d, 0x0a], ['cr:\r', 'crlf:\r\n']],
    ['two-, three- and four-byte UTF-8', [0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80], ['text:é€😀']],
    ['the leet look-alike 0xA4', [0x6f, 0xa4, 0x6f], ['text:o', 'byte:¤', 'text:o']],
    ['Windows-1252 from 0x80, and its holes', [0x80, 0x81, 0x9f], ['byte:€', 'byte:\uFFFD', 'byte:Ÿ']],
    ['a sequence cut short by the end', [0x61, 0xe2, 0x82], ['text:a', 'byte:â', 'byte:‚']],
    ['a lead byte before ASCII', [0xc3, 0x41], ['byte:Ã', 'text:A']],
    ['an overlong form', [0xc0, 0xaf, 0xe0, 0x80, 0xaf], ['byte:À', 'byte:¯', 'byte:à', 'byte:€', 'byte:¯']],
    ['a surrogate', [0xed, 0xa0, 0x80], ['byte:í', 'byte:\u00a0', 'byte:€']],
    ['past U+10FFFF', [0xf4, 0x90, 0x80, 0x80], ['byte:ô', 'byte:\uFFFD', 'byte:€', 'byte:€']],
    ['the highest code point', [0xf4, 0x8f, 0xbf, 0xbf], ['text:\u{10FFFF}']],
    ['nothing', [], []],
];

for (const [what, bytes, expected] of kCases) {
    test(what, () => {
        const pieces = shownPieces(Uint8Array.from(bytes));
        assert.deepEqual(pieces.map(({ kind, text }) => `${kind}:${text}`), expected);
        for (const piece of pieces.filter(({ kind }) => kind === 'byte')) {
            assert.ok(bytes.includes(piece.byte), `byte ${piece.byte} is one of the text's`);
        }
    });
}
