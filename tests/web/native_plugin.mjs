// The native plug-ins as the web tests' reference: their results through the native build's tamrix,
// with the clock stopped at kClockSeconds. The leet plug-in seeds its counter from the clock and goes
// on from call to call, so another build chooses the same look-alikes only from the same second and
// the same calls in the same order: natively the preloaded fixed-clock library stops the clock, in
// JavaScript stopClock does (the modules' clock reads Date.now).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const kClockSeconds = 1700000000;

export function stopClock(seconds = kClockSeconds) {
    Date.now = () => seconds * 1000;
}

// The results of `plugin` (a short name) for `texts`, each in a file of its own replaced by its
// result in one run of tamrix -i: one load of the plug-in, the texts in order.
export function nativeResults({ tamrix, fixedClock }, plugin, texts) {
    const dir = mkdtempSync(join(tmpdir(), 'tamrix-web-'));
    try {
        const files = texts.map((_, index) => join(dir, String(index).padStart(5, '0')));
        texts.forEach((text, index) => writeFileSync(files[index], text));
        execFileSync(tamrix, [plugin, '-i', ...files], {
            env: { ...process.env, LD_PRELOAD: fixedClock, TAMRIX_FIXED_CLOCK: String(kClockSeconds) },
            stdio: ['ignore', 'inherit', 'inherit'],
        });
        return files.map((file) => readFileSync(file));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}
