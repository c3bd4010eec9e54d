// Terravant map page: draws the features the program sends, offers draggable vertex
// handles in edit mode, reports drags and clicks back, and shows the measurements.
// Everything here is in WGS 84 degrees.
(function () {
    'use strict';

    // More handles than this make dragging sluggish and the map unreadable; above it
    // the user is asked to zoom in.
    var MAX_HANDLES = 300;

    var map = L.map('map', {
        zoomControl: true,
        maxZoom: 22,
        worldCopyJump: false
    }).setView([19.43, -99.13], 5);
    // Reachable from the developer console.
    window.map = map;

    var renderer = L.canvas({ padding: 0.5 });

    var tiles = L.tileLayer('https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png', {
        maxNativeZoom: 19,
        maxZoom: 22,
        attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
    }).addTo(map);

    var featureLayer = L.layerGroup().addTo(map);
    var handleLayer = L.layerGroup().addTo(map);

    // key -> { latlng, refs: [{ rec, index }] }; one entry per table row on the map.
    var vertices = new Map();
    var records = [];
    var editable = false;
    var addVertexMode = false;
    var dragging = null;
    var handlesStale = false;
    // The view is fitted to features that arrive on an empty map; features sent again
    // (after a drag, an added vertex, undo or redo) keep the view the user chose.
    var arrivingOnEmptyMap = true;
    // What the map showed before the last clearFeatures, to tell a new set from a resend.
    var shownBounds = null;
    var shownKeys = new Set();

    var handleIcon = L.divIcon({ className: 'tv-handle', iconSize: [12, 12] });

    // A data set too large to send whole comes reduced for the view the page last
    // reported: `detail` says which report it answers and whether every vertex near that
    // view is there. Without it the page holds the features whole.
    var detail = null;
    var viewSeq = 0;
    var pendingDetail = null;

    // ---- reports to the program ----

    var bridge = null;
    if (window.qt && window.qt.webChannelTransport && window.QWebChannel) {
        new QWebChannel(window.qt.webChannelTransport, function (channel) {
            // Kept here: the program may replace window.pyBridge after loading.
            bridge = channel.objects.pyBridge;
            document.body.setAttribute('data-channel', 'ready');
            reportView();
        });
    }

    function reportView() {
        if (!bridge || typeof bridge.onViewChanged !== 'function') return;
        viewSeq++;
        var b = map.getBounds(), size = map.getSize();
        bridge.onViewChanged({
            seq: viewSeq, south: b.getSouth(), west: b.getWest(), north: b.getNorth(), east: b.getEast(),
            zoom: map.getZoom(), width: size.x, height: size.y
        });
    }

    function report(command, key, lat, lng) {
        if (bridge) {
            if (command === 'drag_start') bridge.onDragStart(key, lat, lng);
            else if (command === 'update_point_live') bridge.onDrag(key, lat, lng);
            else if (command === 'drag_end') bridge.onDragEnd(key, lat, lng);
            else if (command === 'add_vertex_at') bridge.onAddVertex(lat, lng);
            return;
        }
        // Without the channel the program still reads the console.
        console.log('TERRAVANT:' + command + ':' + (key || '') + ':' + lat + ':' + lng);
    }

    // ---- panels ----

    var MeasurementPanel = L.Control.extend({
        options: { position: 'bottomleft' },
        onAdd: function () {
            var div = L.DomUtil.create('div', 'tv-panel');
            div.id = 'tv-measurements';
            var title = L.DomUtil.create('div', 'tv-title', div);
            title.textContent = 'Mediciones';
            this.lines = [];
            var initial = ['Distancia: --', 'Área: --', 'Perímetro: --'];
            for (var i = 0; i < 3; i++) {
                var line = L.DomUtil.create('div', 'tv-line', div);
                line.textContent = initial[i];
                this.lines.push(line);
            }
            // Filled rows the figures leave out; hidden while there are none.
            this.excluded = L.DomUtil.create('div', 'tv-excluded tv-hidden', div);
            // Which figures these are: the UTM grid of a zone, or the WGS 84 ellipsoid.
            this.basis = L.DomUtil.create('div', 'tv-basis', div);
            L.DomEvent.disableClickPropagation(div);
            return div;
        }
    });
    var panel = new MeasurementPanel().addTo(map);

    var HintPanel = L.Control.extend({
        options: { position: 'topright' },
        onAdd: function () {
            var div = L.DomUtil.create('div', 'tv-hint tv-hidden');
            div.id = 'tv-hint';
            L.DomEvent.disableClickPropagation(div);
            return div;
        }
    });
    var hint = new HintPanel().addTo(map);

    function showHint(text) {
        var div = hint.getContainer();
        div.textContent = text;
        L.DomUtil.removeClass(div, 'tv-hidden');
    }

    function hideHint() {
        L.DomUtil.addClass(hint.getContainer(), 'tv-hidden');
    }

    // ---- features ----

    function toLatLng(pair) {
        return L.latLng(pair[1], pair[0]);
    }

    function registerVertex(key, latlng, rec, index) {
        if (typeof key !== 'string' || key === '') return;
        var vertex = vertices.get(key);
        if (!vertex) {
            vertex = { latlng: latlng, refs: [] };
            vertices.set(key, vertex);
        }
        vertex.refs.push({ rec: rec, index: index });
    }

    // The vertices of all rings in one list (row_keys run over it), with where each ring begins.
    function flatRecord(kind, rings) {
        var rec = { kind: kind, latlngs: [], starts: [] };
        (rings || []).forEach(function (ring) {
            rec.starts.push(rec.latlngs.length);
            (ring || []).forEach(function (pair) { rec.latlngs.push(toLatLng(pair)); });
        });
        return rec;
    }

    // A line of one part stays a flat list, as Leaflet and the page's readers expect.
    function nestedLatLngs(rec) {
        if (rec.kind === 'line' && rec.starts.length <= 1) return rec.latlngs;
        return rec.starts.map(function (start, i) {
            var end = i + 1 < rec.starts.length ? rec.starts[i + 1] : rec.latlngs.length;
            return rec.latlngs.slice(start, end);
        });
    }

    function drawFeature(feature, bounds) {
        var geometry = feature && feature.geometry;
        if (!geometry || !geometry.coordinates) return;
        var keys = Array.isArray(feature.row_keys) ? feature.row_keys : [];
        var rec;
        if (geometry.type === 'Point') {
            var at = toLatLng(geometry.coordinates);
            rec = {
                kind: 'point',
                latlngs: [at],
                layer: L.circleMarker(at, {
                    renderer: renderer, interactive: false, radius: 5,
                    color: '#8b0000', weight: 1, fillColor: '#ff0000', fillOpacity: 0.95
                })
            };
        } else if (geometry.type === 'LineString' || geometry.type === 'MultiLineString') {
            var parts = geometry.type === 'LineString' ? [geometry.coordinates] : geometry.coordinates;
            rec = flatRecord('line', parts);
            rec.layer = L.polyline(nestedLatLngs(rec), {
                renderer: renderer, interactive: false, color: '#0000ff', weight: 3
            });
        } else if (geometry.type === 'Polygon') {
            // Every ring filled even-odd: holes stay empty whatever their order.
            rec = flatRecord('polygon', geometry.coordinates);
            rec.layer = L.polygon(nestedLatLngs(rec), {
                renderer: renderer, interactive: false, color: '#008000', weight: 2,
                fillColor: '#00a000', fillOpacity: 0.2, fillRule: 'evenodd'
            });
        } else {
            return;
        }
        rec.latlngs.forEach(function (latlng, i) {
            bounds.extend(latlng);
            registerVertex(keys[i], latlng, rec, i);
        });
        records.push(rec);
    }

    // Polygons underneath, points on top, whatever order the features come in.
    var DRAW_ORDER = { Polygon: 0, LineString: 1, Point: 2 };

    // Several vertices drawn within a few pixels of each other: in view, but not in sight.
    function shrunkToADot(bounds) {
        if (bounds.getNorthWest().equals(bounds.getSouthEast())) return false;
        var a = map.latLngToContainerPoint(bounds.getNorthWest());
        var b = map.latLngToContainerPoint(bounds.getSouthEast());
        return Math.abs(b.x - a.x) < 8 && Math.abs(b.y - a.y) < 8;
    }

    function drawnBounds() {
        var bounds = L.latLngBounds([]);
        records.forEach(function (rec) {
            rec.latlngs.forEach(function (latlng) { bounds.extend(latlng); });
        });
        return bounds;
    }

    function clearFeatures() {
        arrivingOnEmptyMap = records.length === 0;
        shownBounds = arrivingOnEmptyMap ? null : drawnBounds();
        shownKeys = new Set(vertices.keys());
        featureLayer.clearLayers();
        handleLayer.clearLayers();
        vertices = new Map();
        records = [];
        dragging = null;
        detail = null;
        pendingDetail = null;
    }

    // Rows keep their keys for the whole run: none of them on the map before means
    // another project or an import, not an edit.
    function noRowShownBefore() {
        if (shownKeys.size === 0 || vertices.size === 0) return false;
        var known = false;
        vertices.forEach(function (vertex, key) {
            if (shownKeys.has(key)) known = true;
        });
        return !known;
    }

    function drawList(data, bounds) {
        var list = data.type === 'FeatureCollection' ? (data.features || []) : [data];
        list = list.slice().sort(function (a, b) {
            var ta = a && a.geometry ? DRAW_ORDER[a.geometry.type] : 3;
            var tb = b && b.geometry ? DRAW_ORDER[b.geometry.type] : 3;
            return (ta === undefined ? 3 : ta) - (tb === undefined ? 3 : tb);
        });
        var first = records.length;
        list.forEach(function (feature) { drawFeature(feature, bounds); });
        for (var i = first; i < records.length; i++) records[i].layer.addTo(featureLayer);
    }

    function addFeature(data) {
        if (typeof data === 'string') data = JSON.parse(data);
        if (!data) return;
        if (data.type === 'FeatureCollection') detail = data.detail || null;
        var bounds = L.latLngBounds([]);
        drawList(data, bounds);
        if (bounds.isValid()) {
            // A zoomed-in view shows part of the features: only features wholly out of
            // it, or shrunk to a dot when they were not before, move the view.
            var wasADot = shownBounds !== null && shownBounds.isValid() && shrunkToADot(shownBounds);
            if (arrivingOnEmptyMap || noRowShownBefore() || !map.getBounds().intersects(bounds) ||
                    (shrunkToADot(bounds) && !wasADot)) {
                // moveend refreshes the handles.
                map.fitBounds(bounds, { padding: [40, 40], maxZoom: 18, animate: false });
            }
            arrivingOnEmptyMap = false;
            shownBounds = drawnBounds();
        }
        refreshHandles();
    }

    // The features shown, in more or less detail for the view: the view stays.
    function showFeatureDetail(data) {
        if (typeof data === 'string') data = JSON.parse(data);
        if (!data) return;
        // A drag holds its handle: the detail waits for the drop.
        if (dragging) {
            pendingDetail = data;
            return;
        }
        featureLayer.clearLayers();
        handleLayer.clearLayers();
        vertices = new Map();
        records = [];
        detail = data.detail || null;
        drawList(data, L.latLngBounds([]));
        refreshHandles();
    }

    // What the page holds: for the program's tests and benchmarks.
    function featureDetail() {
        var drawn = 0;
        records.forEach(function (rec) { drawn += rec.latlngs.length; });
        return {
            reduced: detail !== null, full: detail === null || !!detail.full,
            current: detail === null || detail.seq === viewSeq, drawn: drawn, rows: vertices.size,
            in_view: detail ? detail.in_view : null
        };
    }

    // ---- editing ----

    function moveVertex(key, latlng) {
        var vertex = vertices.get(key);
        if (!vertex) return;
        vertex.latlng = latlng;
        var touched = [];
        vertex.refs.forEach(function (ref) {
            ref.rec.latlngs[ref.index] = latlng;
            if (touched.indexOf(ref.rec) < 0) touched.push(ref.rec);
        });
        touched.forEach(function (rec) {
            if (rec.kind === 'point') rec.layer.setLatLng(latlng);
            else rec.layer.setLatLngs(nestedLatLngs(rec));
        });
    }

    // Vertices the program moved (a typed cell, an undo), as [key, lat, lng] each: the
    // features they belong to are redrawn once, whatever else the page holds stays.
    function moveVertices(moves) {
        var touched = [];
        (moves || []).forEach(function (move) {
            var vertex = vertices.get(move[0]);
            if (!vertex) return;
            var latlng = L.latLng(move[1], move[2]);
            vertex.latlng = latlng;
            vertex.refs.forEach(function (ref) {
                ref.rec.latlngs[ref.index] = latlng;
                if (touched.indexOf(ref.rec) < 0) touched.push(ref.rec);
            });
        });
        touched.forEach(function (rec) {
            if (rec.kind === 'point') rec.layer.setLatLng(rec.latlngs[0]);
            else rec.layer.setLatLngs(nestedLatLngs(rec));
        });
        if (editable) refreshHandles();
    }

    function makeHandle(key, vertex) {
        var handle = L.marker(vertex.latlng, {
            draggable: true, keyboard: false, icon: handleIcon, rowKey: key,
            title: 'Arrastre para mover el vértice'
        });
        handle.on('dragstart', function () {
            dragging = handle;
            var at = handle.getLatLng();
            report('drag_start', key, at.lat, at.lng);
        });
        handle.on('drag', function () {
            var at = handle.getLatLng();
            moveVertex(key, at);
            report('update_point_live', key, at.lat, at.lng);
        });
        handle.on('dragend', function () {
            var at = handle.getLatLng();
            moveVertex(key, at);
            dragging = null;
            report('drag_end', key, at.lat, at.lng);
            if (pendingDetail) {
                var waiting = pendingDetail;
                pendingDetail = null;
                showFeatureDetail(waiting);
            } else if (handlesStale) {
                refreshHandles();
            }
        });
        return handle;
    }

    // Handles only for the vertices in view, and only while there are few enough of
    // them to be useful; a large polygon is edited by zooming in on the part to change.
    function refreshHandles() {
        if (dragging) {
            handlesStale = true;
            return;
        }
        handlesStale = false;
        handleLayer.clearLayers();
        if (!editable || vertices.size === 0) {
            hideHint();
            return;
        }
        // Reduced features: handles only where every vertex is there, and the count from
        // the program; for a view not yet answered, nothing until the answer comes.
        if (detail && detail.seq !== viewSeq) {
            hideHint();
            return;
        }
        if (detail && !detail.full) {
            showHint('Acerque el mapa para editar: ' + detail.in_view +
                     ' vértices en la vista (máximo ' + MAX_HANDLES + ')');
            return;
        }
        var view = map.getBounds().pad(0.05);
        var visible = [];
        vertices.forEach(function (vertex, key) {
            if (view.contains(vertex.latlng)) visible.push(key);
        });
        if (visible.length > MAX_HANDLES) {
            showHint('Acerque el mapa para editar: ' + visible.length +
                     ' vértices en la vista (máximo ' + MAX_HANDLES + ')');
            return;
        }
        hideHint();
        visible.forEach(function (key) {
            makeHandle(key, vertices.get(key)).addTo(handleLayer);
        });
    }

    map.on('moveend', function () {
        reportView();
        if (editable) refreshHandles();
    });

    function setEditable(flag) {
        editable = !!flag;
        // Adding vertices belongs to edit mode: clicks stop reporting when it ends.
        if (!editable) enableAddVertexMode(false);
        refreshHandles();
    }

    function enableAddVertexMode(flag) {
        addVertexMode = !!flag;
        var container = map.getContainer();
        if (addVertexMode) L.DomUtil.addClass(container, 'tv-adding');
        else L.DomUtil.removeClass(container, 'tv-adding');
    }

    map.on('click', function (e) {
        if (!addVertexMode) return;
        var target = e.originalEvent && e.originalEvent.target;
        if (target && L.DomUtil.hasClass(target, 'tv-handle')) return;
        report('add_vertex_at', null, e.latlng.lat, e.latlng.lng);
    });

    // ---- base map and measurements ----

    // Without a connection every tile fails: one quiet notice, not one per tile, and the
    // features stay as they are.
    // Top right: at the bottom it would cover the measurements in a narrow window.
    var OfflineNotice = L.Control.extend({
        options: { position: 'topright' },
        onAdd: function () {
            var div = L.DomUtil.create('div', 'tv-notice tv-hidden');
            div.id = 'tv-offline';
            div.textContent = 'Mapa base sin conexión: se muestran solo las geometrías';
            L.DomEvent.disableClickPropagation(div);
            return div;
        }
    });
    var offlineNotice = new OfflineNotice().addTo(map);
    var tilesOffline = false;

    function showOfflineNotice() {
        var div = offlineNotice.getContainer();
        if (tilesOffline && map.hasLayer(tiles)) L.DomUtil.removeClass(div, 'tv-hidden');
        else L.DomUtil.addClass(div, 'tv-hidden');
    }

    // The console, not the channel: tiles fail before the channel is up.
    tiles.on('tileerror', function () {
        if (tilesOffline) return;
        tilesOffline = true;
        showOfflineNotice();
        console.warn('TERRAVANT:basemap_offline');
    });
    tiles.on('tileload', function () {
        if (!tilesOffline) return;
        tilesOffline = false;
        showOfflineNotice();
        console.log('TERRAVANT:basemap_online');
    });

    function toggleBasemap(flag) {
        if (flag) {
            if (!map.hasLayer(tiles)) tiles.addTo(map);
        } else if (map.hasLayer(tiles)) {
            map.removeLayer(tiles);
        }
        showOfflineNotice();
    }

    function updateMeasurements(distance, area, perimeter) {
        panel.lines[0].textContent = String(distance);
        panel.lines[1].textContent = String(area);
        panel.lines[2].textContent = String(perimeter);
    }

    window.toggleBasemap = toggleBasemap;
    window.setEditable = setEditable;
    window.clearFeatures = clearFeatures;
    window.addFeature = addFeature;
    window.moveVertices = moveVertices;
    window.showFeatureDetail = showFeatureDetail;
    window.featureDetail = featureDetail;
    window.enableAddVertexMode = enableAddVertexMode;
    window.updateMeasurements = updateMeasurements;
    // The window may show the figures itself; the page's panel then only keeps them.
    window.showMeasurementPanel = function (on) {
        var div = document.getElementById('tv-measurements');
        if (on) L.DomUtil.removeClass(div, 'tv-hidden');
        else L.DomUtil.addClass(div, 'tv-hidden');
    };
    window.setMeasurementBasis = function (text) { panel.basis.textContent = String(text); };
    window.setExcludedRows = function (text) {
        panel.excluded.textContent = String(text || '');
        if (text) L.DomUtil.removeClass(panel.excluded, 'tv-hidden');
        else L.DomUtil.addClass(panel.excluded, 'tv-hidden');
    };
})();
