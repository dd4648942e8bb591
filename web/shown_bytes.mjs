// How the playground shows a result, which is bytes, not text: the plug-ins assume no code page.
//
// Well-formed UTF-8 is shown as the characters it encodes. A byte that is no part of a well-formed
// UTF-8 sequence is shown as the character it stands for in Windows-1252, the code page of the
// Windows editor the plug-ins were made for, where the leet look-alike 0xA4 is the "¤" it is meant
// to be; such a byte is a piece of its own, which the page marks and names. The line breaks and TABs
// that make a layout are pieces of their own too, so that each can be shown distinctly: CR LF, a
// lone LF, a lone CR, a TAB.
//
// Joined, the pieces' texts are the result as the page's reader sees it, a character a byte for the
// bytes that are not UTF-8.

// Windows-1252 from 0x80 to 0x9F; from 0xA0 up it is Latin-1, the same code points. The five bytes
// it leaves undefined show as U+FFFD.
const kWindows1252From80 = '€\uFFFD‚ƒ„…†‡ˆ‰Š‹Œ\uFFFDŽ\uFFFD\uFFFD‘’“”•–—˜™š›œ\uFFFDžŸ';

export function windows1252Character(byte) {
    return byte < 0xa0 ? kWindows1252From80[byte - 0x80] : String.fromCharCode(byte);
}

// The length of the well-formed UTF-8 sequence that starts at bytes[at], or 0 when none does:
// no overlong forms, no surrogates, nothing past U+10FFFF.
function sequenceLength(bytes, at) {
    const lead = bytes[at];
    if (lead < 0x80) {
        return 1;
    }
    const length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length === 0 || at + length > bytes.length) {
        return 0;
    }
    for (let k = 1; k < length; ++k) {
        if ((bytes[at + k] & 0xc0) !== 0x80) {
            return 0;
        }
    }
    const second = bytes[at + 1];
    const outOfRange =
        (lead === 0xe0 && second < 0xa0) ||
        (lead === 0xed && second > 0x9f) ||
        (lead === 0xf0 && second < 0x90) ||
        (lead === 0xf4 && second > 0x8f);
    return outOfRange ? 0 : length;
}

const kTab = 0x09;
const kLf = 0x0a;
const kCr = 0x0d;

// The pieces of `bytes` in order: { kind: 'text' | 'tab' | 'crlf' | 'lf' | 'cr' | 'byte', text },
// and for a 'byte' piece its value as `byte`.
export function shownPieces(bytes) {
    const pieces = [];
    const decoder = new TextDecoder();
    let runStart = 0;
    const endRun = (at) => {
        if (at > runStart) {
            pieces.push({ kind: 'text', text: decoder.decode(bytes.subarray(runStart, at)) });
        }
    };
    for (let at = 0; at < bytes.length; ) {
        const byte = bytes[at];
        const length = sequenceLength(bytes, at);
        let piece = null;
        if (length === 0) {
            piece = { kind: 'byte', text: windows1252Character(byte), byte };
        } else if (byte === kTab) {
            piece = { kind: 'tab', text: '\t' };
        } else if (byte === kCr && bytes[at + 1] === kLf) {
            piece = { kind: 'crlf', text: '\r\n' };
        } else if (byte === kCr) {
            piece = { kind: 'cr', text: '\r' };
        } else if (byte === kLf) {
            piece = { kind: 'lf', text: '\n' };
        }
        if (piece === null) {
            at += length;
            continue;
        }
        endRun(at);
        pieces.push(piece);
        at += piece.kind === 'crlf' ? 2 : 1;
        runStart = at;
    }
    endRun(bytes.length);
    return pieces;
}
