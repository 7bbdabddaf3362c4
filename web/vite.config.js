import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';

// The module 'virtual:korvane-program' gives the program's version and application id, read from
// their one source, CMakeLists.txt (project() and KORVANE_APP_ID), as the native side's are.
function korvaneProgram() {
  const id = 'virtual:korvane-program';
  return {
    name: 'korvane-program',
    resolveId: (source) => (source === id ? '\0' + id : null),
    load(resolved) {
      if (resolved !== '\0' + id) return null;
      const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
      const version = /project\(korvane VERSION (\d+\.\d+\.\d+)/.exec(cmake)?.[1];
      const appId = /set\(KORVANE_APP_ID "([^"]+)"\)/.exec(cmake)?.[1];
      if (!version || !appId) throw new Error('CMakeLists.txt names no version or application id');
      return `export const PROGRAM_VERSION = ${JSON.stringify(version)};\nexport const APP_ID = ${JSON.stringify(appId)};\n`;
    },
  };
}

// One HTML entry, one module script, one style sheet: the native side embeds
// exactly dist/index.html, dist/assets/index-<hash>.js and dist/assets/index-<hash>.css.
export default defineConfig({
  base: '/',
  plugins: [korvaneProgram()],
  publicDir: false,
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: { polyfill: false },
    rollupOptions: { input: 'index.html' },
  },
});
