import { html } from 'htm/preact';
import { useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import { api } from '../services/api.js';
import { appWindow, listen, signalReady } from '../bridge.js';
import { modeStore, viewStore, toastStore, remindersRequested } from '../services/stores.js';
import {
  enterCompactMode,
  enterFullMode,
  getCachedWindowState,
  setCachedWindowState,
  loadWindowState,
} from '../services/geometry.js';
import { loadSettings, watchSystemTheme } from '../services/theme.js';
import { useStore, scopedListeners, isComposing } from './hooks.js';
import { AppHeader } from './AppHeader.js';
import { SearchView } from './SearchView.js';
import { BrowseView } from './BrowseView.js';
import { SettingsPage } from './SettingsPage.js';
import { AboutPage } from './AboutPage.js';

export const GEOMETRY_SAVE_MS = 400;
/** For this long after a card comes to the front, keys do not press its button. */
export const CARD_KEY_GUARD_MS = 1000;

const ignore = () => {};


function setCompact(flag) {
  modeStore.set(flag ? 'compact' : 'full');
}

export function showCompactSearch() {
  setCompact(true);
  viewStore.set('search');
  enterCompactMode().catch(ignore);
}

export function showFullView(view) {
  setCompact(false);
  viewStore.set(view);
  enterFullMode().catch(ignore);
}

function toggleMode() {
  if (modeStore.get() === 'compact') showFullView('browse');
  else showCompactSearch();
}

async function saveGeometry() {
  let maximized = false;
  try {
    maximized = (await appWindow.isMaximized()) === true;
  } catch {
    maximized = false;
  }
  if (maximized) return;
  const mode = modeStore.get();
  let size, pos;
  try {
    size = await appWindow.innerSize();
    pos = await appWindow.outerPosition();
  } catch {
    return;
  }
  const c = getCachedWindowState();
  const state = {
    compactWidth: c.compactWidth ?? null,
    compactHeight: c.compactHeight ?? null,
    fullWidth: c.fullWidth ?? null,
    fullHeight: c.fullHeight ?? null,
    x: pos.x,
    y: pos.y,
  };
  if (mode === 'compact') {
    state.compactWidth = size.width;
    state.compactHeight = size.height;
  } else {
    state.fullWidth = size.width;
    state.fullHeight = size.height;
  }
  setCachedWindowState(state);
  api.saveWindowState(state).catch(ignore);
}

function viewFor(view) {
  if (view === 'search') return SearchView;
  if (view === 'browse') return BrowseView;
  if (view === 'about') return AboutPage;
  return SettingsPage;
}

/** A press on the veil around a card leaves the keyboard focus on the card. */
function keepCardFocus(e) {
  if (!(e.target instanceof Element) || !e.target.closest('.alert-card')) e.preventDefault();
}

export function AppRoot() {
  const mode = useStore(modeStore);
  const view = useStore(viewStore);
  const toast = useStore(toastStore);
  const queue = useRef([]);
  const cardElement = useRef(null);
  const cardShownAt = useRef(0);
  const focusBeforeCard = useRef(null);
  const [, rerender] = useReducer((n) => n + 1, 0);

  const dismissAlert = () => {
    queue.current = queue.current.slice(1);
    rerender();
  };
  // A press by key (no pointer: detail 0) right after the card came up was typed before it.
  const pressCardButton = (e) => {
    if (e.detail === 0 && Date.now() - cardShownAt.current < CARD_KEY_GUARD_MS) return;
    dismissAlert();
  };

  useLayoutEffect(() => {
    let geometryTimer = null;
    const scheduleGeometrySave = () => {
      if (geometryTimer !== null) clearTimeout(geometryTimer);
      geometryTimer = setTimeout(() => {
        geometryTimer = null;
        saveGeometry();
      }, GEOMETRY_SAVE_MS);
    };

    loadSettings();
    loadWindowState();
    watchSystemTheme();

    const subs = scopedListeners();
    const registrations = [
      subs.add(appWindow.onResized(scheduleGeometrySave)),
      subs.add(appWindow.onMoved(scheduleGeometrySave)),
      subs.add(listen('focus-search', () => showCompactSearch())),
      subs.add(listen('show-settings', () => showFullView('settings'))),
      subs.add(listen('show-summary', () => showFullView('browse'))),
      subs.add(
        listen('show-reminders', () => {
          remindersRequested.set(true);
          showFullView('browse');
        }),
      ),
      subs.add(listen('show-about', () => showFullView('about'))),
      subs.add(
        listen('app-alert', ({ payload }) => {
          if (queue.current.length === 0) {
            const before = document.activeElement;
            focusBeforeCard.current = before instanceof HTMLElement && before !== document.body ? before : null;
          }
          queue.current = [...queue.current, payload ?? {}];
          rerender();
        }),
      ),
    ];

    const onKeyDown = (e) => {
      if (e.key !== 'Escape' || isComposing(e)) return;
      if (queue.current.length > 0) dismissAlert();
      else appWindow.hide().catch(ignore);
    };
    window.addEventListener('keydown', onKeyDown);

    let live = true;
    Promise.all(registrations).then(() => {
      if (live) signalReady();
    });

    return () => {
      live = false;
      if (geometryTimer !== null) clearTimeout(geometryTimer);
      subs.dispose();
      window.removeEventListener('keydown', onKeyDown);
    };
  }, []);

  const compact = mode === 'compact';
  const View = viewFor(view);
  const alerts = queue.current;
  const card = alerts[0];

  // A card takes the keyboard while it shows (the page behind is inert); the focus goes
  // back where it was when the last card is dismissed.
  const cardShown = card !== undefined;
  useLayoutEffect(() => {
    if (!cardShown) return undefined;
    return () => {
      const back = focusBeforeCard.current;
      focusBeforeCard.current = null;
      if (back && back.isConnected) back.focus();
    };
  }, [cardShown]);
  // Each card that comes to the front holds the focus itself, not its button: the window comes
  // forward while the user may be typing elsewhere, and a Space or Enter meant for another
  // program must not dismiss a card never seen (nor a Tab then Enter, within the guard). A
  // click or Esc dismisses it.
  useLayoutEffect(() => {
    if (card === undefined) return;
    cardShownAt.current = Date.now();
    cardElement.current?.focus();
  }, [card]);
  const text = (v) => (v === undefined || v === null ? '' : String(v));

  return html`
    <div class="app-shell" inert=${cardShown ? true : undefined}>
      <${AppHeader} compact=${compact} onToggleMode=${toggleMode} />
      <div class="content"><${View} key=${view} /></div>
    </div>
    ${typeof toast === 'string' && toast !== '' ? html`<div class="toast" role="status">${toast}</div>` : null}
    ${card
      ? html`<div class="alert-overlay" onMouseDown=${keepCardFocus}>
          <div class="alert-card" role="alertdialog" aria-modal="true" tabindex="-1" ref=${cardElement}>
            <div class="alert-heading">${'🔔 ' + text(card.heading)}</div>
            <div class="alert-title">${text(card.title)}</div>
            ${text(card.note) !== '' ? html`<div class="alert-note">${text(card.note)}</div>` : null}
            <button type="button" class="alert-btn" onClick=${pressCardButton}>
              ${alerts.length > 1 ? `知道了（还有 ${alerts.length - 1} 条）` : '知道了'}
            </button>
          </div>
        </div>`
      : null}
  `;
}
