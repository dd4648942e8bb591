// A folder served read-only over HTTP on 127.0.0.1, on a port of the system's choosing, for the
// page's test and benchmark: the page's own kinds of file and nothing else, nothing outside the folder.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';

const kTypes = {
    '.html': 'text/html',
    '.mjs': 'text/javascript',
    '.css': 'text/css',
    '.wasm': 'application/wasm',
    '.sql': 'application/octet-stream',
};

// Resolves to { base: 'http://127.0.0.1:PORT', close() }. `files` adds files from elsewhere, by the
// path they are served at ({ '/corpus.sql': FILE }).
export function servePage(folder, files = {}) {
    const root = normalize(folder);
    const server = createServer((request, response) => {
        let asked = '';
        try {
            asked = decodeURIComponent(new URL(request.url, 'http://x').pathname);
        } catch {
            response.writeHead(400).end();
            return;
        }
        const path = Object.hasOwn(files, asked) ? files[asked] : normalize(join(root, asked));
        const type = kTypes[extname(path)];
        const inside = path.startsWith(root + sep) || Object.hasOwn(files, asked);
        if (request.method !== 'GET' || !inside || type === undefined) {
            response.writeHead(404).end();
            return;
        }
        try {
            const body = readFileSync(path);
            response.writeHead(200, { 'Content-Type': type }).end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise((resolve) =>
        server.listen(0, '127.0.0.1', () =>
            resolve({ base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }),
        ),
    );
}
