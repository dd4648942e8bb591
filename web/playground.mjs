// The playground: the text box's bytes go through the chosen plug-in on every change, and the
// address follows the text (#text=<percent-encoded bytes>, with plugin=vornish before it for the
// leet plug-in), so that a layout can be shared as a link.
import { shownPieces } from './shown_bytes.mjs';

const kModules = { sql: './TamrixPluginSQL.mjs', vornish: './TamrixPluginVornish.mjs' };
const kDefaultPlugin = 'sql';

const element = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const loaded = new Map(); // plug-in name -> the promise of its loaded module

function loadPlugin(name) {
    if (!loaded.has(name)) {
        loaded.set(
            name,
            import(kModules[name]).then((module) => module.default()),
        );
    }
    return loaded.get(name);
}

// Percent-encoding of bytes, not of characters: a link can carry CR LF, which a text box turns
// into LF, and bytes that are not UTF-8, and the layout is of the link's own bytes.
function percentDecode(value) {
    const bytes = [];
    for (let at = 0; at < value.length; ) {
        const hex = value.slice(at + 1, at + 3);
        if (value[at] === '%' && /^[0-9A-Fa-f]{2}$/.test(hex)) {
            bytes.push(parseInt(hex, 16));
            at += 3;
        } else {
            const character = String.fromCodePoint(value.codePointAt(at));
            bytes.push(...encoder.encode(character));
            at += character.length;
        }
    }
    return Uint8Array.from(bytes);
}

function percentEncode(bytes) {
    let out = '';
    for (const byte of bytes) {
        const character = String.fromCharCode(byte);
        out += /[A-Za-z0-9\-._~]/.test(character) ? character : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
    }
    return out;
}

function readLink(hash) {
    const fields = new Map();
    for (const field of hash.replace(/^#/, '').split('&')) {
        const equals = field.indexOf('=');
        if (equals > 0) {
            fields.set(field.slice(0, equals), field.slice(equals + 1));
        }
    }
    const plugin = fields.get('plugin');
    return {
        plugin: Object.hasOwn(kModules, plugin) ? plugin : kDefaultPlugin,
        bytes: fields.has('text') ? percentDecode(fields.get('text')) : null,
    };
}

function linkTo(plugin, bytes) {
    return (plugin === kDefaultPlugin ? '#' : `#plugin=${plugin}&`) + 'text=' + percentEncode(bytes);
}

function showResult(bytes) {
    const output = element('output');
    output.replaceChildren();
    for (const piece of shownPieces(bytes)) {
        if (piece.kind === 'text') {
            output.append(piece.text);
            continue;
        }
        const span = document.createElement('span');
        span.className = piece.kind;
        span.textContent = piece.text;
        if (piece.kind === 'byte') {
            span.title = `byte 0x${piece.byte.toString(16).toUpperCase()}, not UTF-8`;
        }
        output.append(span);
    }
}

function showFigures(text, error = false) {
    const figures = element('figures');
    figures.textContent = text;
    figures.classList.toggle('error', error);
}

// The text being laid out: a link's own bytes until the text box is edited, then the box's.
let text = new Uint8Array();
let latest = 0;

async function update() {
    const request = ++latest;
    const name = element('plugin').value;
    const link = linkTo(name, text);
    history.replaceState(null, '', link);
    element('link').href = link;
    let plugin;
    try {
        plugin = await loadPlugin(name);
    } catch (error) {
        loaded.delete(name);
        showFigures(`The plug-in could not be loaded (${error.message}). Serve this folder over HTTP.`, true);
        return;
    }
    if (request !== latest) {
        return; // a later change is on its way
    }
    element('title').textContent = plugin.title;
    const start = performance.now();
    let result;
    try {
        result = plugin.process(text);
    } catch (error) {
        showFigures(error.message, true);
        element('output').replaceChildren();
        return;
    }
    const milliseconds = performance.now() - start;
    if (result === null) {
        showFigures(`${text.length} bytes in, no result (out of memory, or longer than a plug-in may return)`, true);
        element('output').replaceChildren();
        return;
    }
    // Browsers give the time in steps of 0.1 ms (or coarser), more than a short text takes.
    const time = milliseconds < 0.1 ? 'under 0.1 ms' : `${milliseconds.toFixed(1)} ms`;
    showFigures(`${text.length} bytes in, ${result.length} bytes out, ${time}`);
    showResult(result);
}

function followLink() {
    const link = readLink(location.hash);
    element('plugin').value = link.plugin;
    if (link.bytes !== null) {
        text = link.bytes;
        element('input').value = new TextDecoder().decode(link.bytes);
    }
    update();
}

element('input').addEventListener('input', () => {
    text = encoder.encode(element('input').value);
    update();
});
element('plugin').addEventListener('change', update);
window.addEventListener('hashchange', () => {
    if (location.hash !== linkTo(element('plugin').value, text)) {
        followLink();
    }
});
followLink();
