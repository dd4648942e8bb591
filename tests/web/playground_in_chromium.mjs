// node playground_in_chromium.mjs WEB_DIR NATIVE_TAMRIX FIXED_CLOCK_LIBRARY NPM_DIR SCREENSHOT
//
// The playground page in Chromium, headless, served from WEB_DIR over HTTP on 127.0.0.1: a query
// typed key by key is laid out after every key as the native plug-in lays out the same bytes, the
// address follows the text, whitespace and a byte that is not UTF-8 are marked, and a #text= link
// is laid out on load, for each plug-in (the leet one with the clock stopped on both sides, see
// native_plugin.mjs). SCREENSHOT keeps the page after the typing. Chromium is the one named
// by TAMRIX_CHROMIUM or found on PATH; without one the test is skipped (status 77) and says so.
// NPM_DIR holds the playwright-core of package.json here, which drives Chromium.
import { findChromium, launchChromium } from './chromium.mjs';
import { kClockSeconds, nativeResults as nativeResultsOf } from './native_plugin.mjs';
import { servePage } from './page_server.mjs';

const [webDir, tamrix, fixedClock, npmDir, screenshot] = process.argv.slice(2);
const kSkipped = 77;
const kQuery = 'select a,  b from t\nleft join u on t.id = u.id and u.x = 1\nwhere a > 2 order by b';
const kWait = { timeout: 5000 };

const nativeResults = (plugin, texts) => nativeResultsOf({ tamrix, fixedClock }, plugin, texts);

const percentEncode = (bytes) =>
    [...bytes].map((b) => (/[A-Za-z0-9\-._~]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : '%' + b.toString(16).toUpperCase().padStart(2, '0'))).join('');

let passed = 0;
const failures = [];
function check(condition, what) {
    if (condition) {
        ++passed;
    } else {
        failures.push(what);
        console.log(`FAIL ${what}`);
    }
}

// Waits until the page shows `shown` in #output; false, with what it showed, if it does not.
async function showsResult(page, shown, what) {
    try {
        await page.waitForFunction((text) => document.getElementById('output').textContent === text, shown, kWait);
        return true;
    } catch {
        const got = await page.$eval('#output', (output) => output.textContent);
        check(false, `${what}: the page shows ${JSON.stringify(got)}, not ${JSON.stringify(shown)}`);
        return false;
    }
}

const figures = (page) => page.$eval('#figures', (element) => element.textContent);
const count = (page, selector) => page.$$eval(selector, (elements) => elements.length);
const countOf = (bytes, piece) => bytes.toString('latin1').split(piece).length - 1;

async function typedKeyByKey(page, base) {
    await page.goto(`${base}/index.html`);
    await page.waitForFunction(() => /bytes in/.test(document.getElementById('figures').textContent), null, kWait);
    const prefixes = [...kQuery].map((_, index) => Buffer.from(kQuery.slice(0, index + 1)));
    const expected = nativeResults('sql', prefixes);
    await page.focus('#input');
    for (const [index, key] of [...kQuery].entries()) {
        await (key === '\n' ? page.keyboard.press('Enter') : page.keyboard.type(key));
        const result = expected[index];
        if (!(await showsResult(page, result.toString('utf8'), `after key ${index + 1} (${JSON.stringify(key)})`))) {
            return;
        }
        const said = await figures(page);
        check(said.startsWith(`${index + 1} bytes in, ${result.length} bytes out, `), `after key ${index + 1}: "${said}"`);
    }
    const last = expected.at(-1);
    check((await count(page, '#output .tab')) === countOf(last, '\t'), 'every TAB of the result is marked');
    check((await count(page, '#output .crlf')) === countOf(last, '\r\n'), 'every CR LF of the result is marked');
    check(new URL(page.url()).hash === `#text=${percentEncode(Buffer.from(kQuery))}`, `the address follows the text: ${page.url()}`);
    check((await page.$eval('#link', (link) => link.getAttribute('href'))) === new URL(page.url()).hash, 'the link is the address');
    await page.screenshot({ path: screenshot, fullPage: true });
}

// A link's own bytes are laid out, CR LF and a byte that is not UTF-8 included.
async function followsLinks(page, base) {
    const text = Buffer.from('  select x,\ty from t\r\nwhere s = "\xA4" and on', 'latin1');
    const [sql] = nativeResults('sql', [text]);
    await page.goto(`${base}/index.html#text=${percentEncode(text)}`);
    // ASCII but for the one byte 0xA4, which Latin-1 and Windows-1252 both read as the sign shown.
    if (await showsResult(page, sql.toString('latin1'), 'the SQL link')) {
        const marked = await page.$$eval('#output .byte', (bytes) => bytes.map((byte) => [byte.textContent, byte.title]));
        check(JSON.stringify(marked) === JSON.stringify([['¤', 'byte 0xA4, not UTF-8']]), `the byte 0xA4 is marked: ${JSON.stringify(marked)}`);
        check((await count(page, '#output .crlf')) === countOf(sql, '\r\n'), 'the link\'s CR LF breaks are marked');
    }

    const leet = Buffer.from('Leet speak, 0 to 9: 0123456789 over the wall');
    const [vornish] = nativeResults('vornish', [leet]);
    await page.goto(`${base}/index.html#plugin=vornish&text=${percentEncode(leet)}`);
    await showsResult(page, [...vornish].map((b) => (b < 0x80 ? String.fromCharCode(b) : '¤')).join(''), 'the leet link');
    check((await page.$eval('#plugin', (select) => select.value)) === 'vornish', 'a leet link picks the leet plug-in');
    check((await count(page, '#output .byte')) === countOf(vornish, '\xA4'), 'every leet 0xA4 is marked');
}

const chromiumPath = findChromium();
if (chromiumPath === null) {
    console.log('SKIPPED: no Chromium to run the page in (none on PATH, TAMRIX_CHROMIUM not set); ' +
        'install Debian\'s chromium to run this test');
    process.exit(kSkipped);
}
const server = await servePage(webDir);
const { base } = server;
const browser = await launchChromium(npmDir, chromiumPath);
try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    await context.addInitScript((seconds) => {
        Date.now = () => seconds * 1000;
    }, kClockSeconds);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await typedKeyByKey(page, base);
    await followsLinks(page, base);
    check(errors.length === 0, `the page raised no error: ${errors.join('; ')}`);
} finally {
    await browser.close();
    server.close();
}
console.log(`Chromium ${chromiumPath}; the page after typing: ${screenshot}`);
console.log(`${passed} passed, ${failures.length} failed`);
process.exitCode = failures.length === 0 ? 0 : 1;
