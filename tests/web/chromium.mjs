// Headless Chromium for the page's test and benchmark, driven by the playwright-core that npm put in
// NPM_DIR (package.json here). The browser is Debian's, or any other: the one TAMRIX_CHROMIUM names,
// else the first chromium on PATH; playwright's own download is never used.
import { accessSync, constants } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, join, resolve } from 'node:path';

// The browser's path, or null when there is none.
export function findChromium() {
    if (process.env.TAMRIX_CHROMIUM) {
        return process.env.TAMRIX_CHROMIUM;
    }
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            try {
                accessSync(join(dir, name), constants.X_OK);
                return join(dir, name);
            } catch {
                // not in this folder
            }
        }
    }
    return null;
}

export function launchChromium(npmDir, executablePath) {
    const { chromium } = createRequire(join(resolve(npmDir), 'package.json'))('playwright-core');
    return chromium.launch({
        executablePath,
        // Chromium's sandbox refuses to start as root; anyone else keeps it.
        chromiumSandbox: process.getuid?.() !== 0,
        // The machine may have no network: nothing is to be fetched but the page.
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
}
