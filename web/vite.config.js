import { defineConfig } from 'vite';

// One HTML entry, one module script, one style sheet: the native side embeds
// exactly dist/index.html, dist/assets/index-<hash>.js and dist/assets/index-<hash>.css.
export default defineConfig({
  base: '/',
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
