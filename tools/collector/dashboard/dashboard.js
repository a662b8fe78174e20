// The collector's dashboard: asks /api/head twice a second and, when a batch was stored, fetches
// the summaries and the newest events again. Every value from the store is outside input, so it
// only ever reaches the page through textContent and attribute-free elements.
'use strict';

const POLL_MS = 500;
const PAGE = 50;
const PALETTE = ['#2d6a4f', '#e07a5f', '#3d5a80', '#f2cc8f', '#81b29a', '#9c6644', '#6d597a',
  '#e63946', '#457b9d', '#b5838d', '#588157', '#ffb703', '#8d99ae', '#bc6c25'];

const state = { head: null, filterKey: null, oldestId: null, newestId: null, charts: {},
  busy: false, failed: false };

function $(id) { return document.getElementById(id); }

function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined && text !== null) node.textContent = String(text);
  if (className) node.className = className;
  return node;
}

function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); }

function filters() {
  return { type: $('filter-type').value, installation: $('filter-installation').value };
}

function query(extra) {
  const params = new URLSearchParams();
  const f = filters();
  if (f.type) params.set('type', f.type);
  if (f.installation) params.set('installation', f.installation);
  for (const [k, v] of Object.entries(extra || {})) params.set(k, String(v));
  const text = params.toString();
  return text ? '?' + text : '';
}

async function getJson(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ' answered ' + response.status);
  return response.json();
}

function time(iso) {
  if (!iso) return '–';
  const date = new Date(iso);
  return isNaN(date) ? iso : date.toLocaleTimeString();
}

function dateTime(iso) {
  if (!iso) return '–';
  const date = new Date(iso);
  return isNaN(date) ? iso : date.toLocaleString();
}

function seconds(s) {
  if (s === null || s === undefined) return '–';
  if (s < 60) return s.toFixed(1) + ' s';
  const m = Math.floor(s / 60);
  return m + ' min ' + Math.round(s - m * 60) + ' s';
}

function shortId(id) { return id ? (id.length > 10 ? id.slice(0, 8) + '…' : id) : '–'; }

function colour(type, types) {
  const i = types.indexOf(type);
  return PALETTE[(i < 0 ? 0 : i) % PALETTE.length];
}

// Keeps the chosen option even when it is not among the listed ones any more.
function fillSelect(select, items, label) {
  const chosen = select.value;
  const first = select.options[0];
  clear(select);
  select.appendChild(first);
  let seen = false;
  for (const item of items) {
    const option = el('option', label(item));
    option.value = item.value;
    if (item.value === chosen) seen = true;
    select.appendChild(option);
  }
  if (chosen && !seen) {
    const option = el('option', chosen);
    option.value = chosen;
    select.appendChild(option);
  }
  select.value = chosen;
}

function barChart(id, labels, datasets, stacked) {
  if (!window.Chart) return;
  const old = state.charts[id];
  if (old) {
    old.data.labels = labels;
    old.data.datasets = datasets;
    old.options.plugins.legend.display = datasets.length > 1;
    old.update('none');
    return;
  }
  state.charts[id] = new window.Chart($(id), {
    type: 'bar',
    data: { labels, datasets },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false,
      plugins: { legend: { display: datasets.length > 1, position: 'bottom',
        labels: { boxWidth: 12, font: { size: 11 } } } },
      scales: { x: { stacked, ticks: { maxRotation: 0, autoSkip: true, font: { size: 10 } } },
        y: { stacked, beginAtZero: true, ticks: { precision: 0 } } },
    },
  });
}

function binLabel(bin, format) { return format(bin.from) + '–' + format(bin.to); }

function fallbackBins(tableId, bins, format) {
  const table = $(tableId);
  table.hidden = !!window.Chart;
  const body = table.tBodies[0];
  clear(body);
  for (const bin of bins) {
    const row = el('tr');
    row.appendChild(el('td', binLabel(bin, format)));
    row.appendChild(el('td', bin.count));
    body.appendChild(row);
  }
}

function renderPerMinute(perMinute, types) {
  const labels = perMinute.minutes.map((m) => {
    const date = new Date(m + ':00Z');
    return isNaN(date) ? m.slice(11) : date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  });
  const datasets = perMinute.series.map((s) => ({ label: s.type, data: s.counts,
    backgroundColor: colour(s.type, types) }));
  barChart('chart-minutes', labels, datasets, true);
}

function renderScores(scores) {
  $('best-score').textContent = scores.best === null ? '–' : String(scores.best);
  $('score-note').textContent = scores.rounds === 0 ? 'No round has ended yet.'
    : scores.rounds + ' rounds ended, mean score ' + Number(scores.mean).toFixed(1) + ', ' +
      scores.score_reports + ' score reports';
  const format = (n) => String(Math.round(n));
  barChart('chart-scores', scores.bins.map((b) => binLabel(b, format)),
    [{ label: 'rounds', data: scores.bins.map((b) => b.count), backgroundColor: '#e07a5f' }], false);
  fallbackBins('score-table', scores.bins, format);
}

function renderSessions(sessions) {
  $('session-count').textContent = String(sessions.count);
  $('session-note').textContent = sessions.count === 0 ? 'No app start stored yet.'
    : 'Mean ' + seconds(sessions.mean_seconds) + ' in the app, from the statistics totals';
  const format = (n) => (n >= 100 ? Math.round(n) : Number(n.toFixed(1))) + '';
  barChart('chart-sessions', sessions.bins.map((b) => binLabel(b, format) + ' s'),
    [{ label: 'sessions', data: sessions.bins.map((b) => b.count), backgroundColor: '#3d5a80' }], false);
  fallbackBins('session-bins', sessions.bins, format);
  const body = $('sessions').tBodies[0];
  clear(body);
  for (const s of sessions.latest) {
    const row = el('tr');
    row.appendChild(el('td', dateTime(s.started_at)));
    row.appendChild(el('td', shortId(s.installation_id), 'id'));
    row.appendChild(el('td', seconds(s.app_seconds) + (s.open ? ' so far' : '')));
    row.appendChild(el('td', seconds(s.played_seconds)));
    body.appendChild(row);
  }
}

function renderFramerates(framerates) {
  $('framerate-count').textContent = String(framerates.count);
  $('framerate-note').textContent = framerates.count === 0 ? 'No critical frame rate reported.'
    : 'Lowest ' + framerates.lowest_fps + ' fps' + (framerates.count > framerates.latest.length
      ? '; the newest ' + framerates.latest.length + ' below' : '');
  $('all-framerates').hidden = framerates.count === 0;
  const body = $('framerates').tBodies[0];
  clear(body);
  for (const f of framerates.latest) {
    const row = el('tr');
    row.appendChild(el('td', time(f.received_at)));
    row.appendChild(el('td', f.fps === null ? '–' : f.fps));
    row.appendChild(el('td', f.level_id === null ? '–' : f.level_id));
    row.appendChild(el('td', seconds(f.level_time)));
    row.appendChild(el('td', shortId(f.installation_id), 'id'));
    body.appendChild(row);
  }
}

function renderBatches(batches) {
  $('batch-note').textContent = batches.headers_known ? ''
    : 'This file is older than the kept headers: batches are grouped by receive time.';
  const body = $('batches').tBodies[0];
  clear(body);
  for (const b of batches.latest) {
    const row = el('tr');
    row.appendChild(el('td', time(b.received_at)));
    const types = b.types.map((t) => t.type + (t.count > 1 ? ' ×' + t.count : '')).join(', ');
    row.appendChild(el('td', b.events + (types ? ': ' + types : '')));
    row.appendChild(el('td', b.app_version === null ? '–' : b.app_version));
    row.appendChild(el('td', b.device_type === null ? '–' : b.device_type));
    row.appendChild(el('td', b.user_agent === null ? '–' : b.user_agent));
    row.appendChild(el('td', b.app_key ? b.app_key : '–'));
    body.appendChild(row);
  }
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function fieldList(object) {
  const list = el('dl');
  for (const [key, value] of Object.entries(object)) {
    const pair = el('div');
    pair.appendChild(el('dt', key));
    pair.appendChild(el('dd', describe(value)));
    list.appendChild(pair);
  }
  return list;
}

function eventRow(event, fresh) {
  const row = el('tr', null, fresh ? 'event fresh' : 'event');
  row.dataset.id = String(event.id);
  row.appendChild(el('td', time(event.received_at), 'received'));
  row.appendChild(el('td', event.event_type, 'type'));
  const installation = el('td', shortId(event.installation_id), 'id installation');
  if (event.installation_id) installation.title = event.installation_id;
  row.appendChild(installation);
  const fields = el('td', null, 'fields');
  fields.appendChild(fieldList(event.fields));
  row.appendChild(fields);
  const value = el('td', null, 'value');
  if (event.value_is_json && event.value !== null && typeof event.value === 'object' &&
      !Array.isArray(event.value)) {
    value.appendChild(fieldList(event.value));
  } else {
    value.appendChild(el('pre', event.value_is_json ? describe(event.value) : event.value, 'text'));
  }
  row.appendChild(value);
  return row;
}

function renderEvents(page, mode) {
  const body = $('events').tBodies[0];
  if (mode === 'replace') {
    clear(body);
    for (const event of page.events) body.appendChild(eventRow(event, false));
    state.oldestId = page.next_before;
    state.newestId = page.events.length ? page.events[0].id : null;
  } else if (mode === 'older') {
    for (const event of page.events) body.appendChild(eventRow(event, false));
    state.oldestId = page.next_before;
  } else { // newer: put the ones above the newest shown on top
    const fresh = page.events.filter((e) => state.newestId === null || e.id > state.newestId);
    if (fresh.length === page.events.length && page.next_before !== null) {
      renderEvents(page, 'replace'); // more came than one page: start again from the newest
      return;
    }
    for (let i = fresh.length - 1; i >= 0; --i) body.insertBefore(eventRow(fresh[i], true), body.firstChild);
    if (fresh.length) state.newestId = fresh[0].id;
  }
  $('older').hidden = state.oldestId === null;
}

async function refresh(mode) {
  const key = JSON.stringify(filters());
  const [summary, page] = await Promise.all([
    getJson('/api/summary' + query()),
    getJson('/api/events' + query({ limit: PAGE })),
  ]);
  if (key !== JSON.stringify(filters())) return; // the filters changed meanwhile
  const types = summary.types.map((t) => t.type).sort();
  fillSelect($('filter-type'), summary.types.map((t) => ({ value: t.type })),
    (t) => t.value + ' (' + summary.types.find((x) => x.type === t.value).count + ')');
  fillSelect($('filter-installation'), summary.installations.map((i) => ({ value: i.id, count: i.count })),
    (i) => shortId(i.value) + ' (' + i.count + ')');
  // Like the rounds cards, the events card counts the chosen installation's events only.
  $('total-events').textContent = String(summary.installation_events);
  $('rounds-started').textContent = String(summary.rounds.started);
  $('rounds-ended').textContent = String(summary.rounds.ended);
  $('events-note').textContent = summary.matching_events + ' of ' + summary.total_events +
    ' events match the filters, newest first';
  renderPerMinute(summary.per_minute, types);
  renderScores(summary.scores);
  renderSessions(summary.sessions);
  renderFramerates(summary.critical_framerate);
  renderBatches(summary.batches);
  renderEvents(page, mode === 'replace' || state.filterKey !== key ? 'replace' : 'newer');
  state.filterKey = key;
}

async function poll() {
  if (!state.busy) {
    state.busy = true;
    try {
      const head = await getJson('/api/head');
      const changed = !state.head || head.last_event_id !== state.head.last_event_id ||
        head.last_batch_id !== state.head.last_batch_id;
      if (changed) {
        await refresh(state.head ? 'newer' : 'replace');
        state.head = head;
      }
      $('status').textContent = (head.ingest ? 'Live: ' : 'Looking back (read-only): ') +
        head.events + ' events stored, updated ' + new Date().toLocaleTimeString();
      state.failed = false;
    } catch (error) {
      if (!state.failed) $('status').textContent = 'Collector not answering: ' + error.message;
      state.failed = true;
    } finally {
      state.busy = false;
    }
  }
  setTimeout(poll, POLL_MS);
}

async function onFilter() {
  state.busy = true;
  try {
    await refresh('replace');
  } catch (error) {
    $('status').textContent = 'Collector not answering: ' + error.message;
  } finally {
    state.busy = false;
  }
}

async function older() {
  if (state.oldestId === null) return;
  try {
    const page = await getJson('/api/events' + query({ limit: PAGE, before: state.oldestId }));
    renderEvents(page, 'older');
  } catch (error) {
    $('status').textContent = 'Collector not answering: ' + error.message;
  }
}

function start() {
  if (!window.Chart) {
    const note = $('chart-note');
    note.textContent = 'Chart.js was not found by the collector (install libjs-chart.js or pass ' +
      '--chartjs FILE): the figures are shown as tables.';
    note.hidden = false;
    for (const canvas of document.querySelectorAll('canvas')) canvas.parentElement.hidden = true;
  }
  $('filter-type').addEventListener('change', onFilter);
  $('filter-installation').addEventListener('change', onFilter);
  $('older').addEventListener('click', older);
  $('all-framerates').addEventListener('click', () => {
    const select = $('filter-type');
    if (![...select.options].some((o) => o.value === 'critical_framerate')) return;
    select.value = 'critical_framerate';
    onFilter();
    $('events').scrollIntoView();
  });
  poll();
}

start();
