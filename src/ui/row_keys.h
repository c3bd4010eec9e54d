#pragma once
// A table row's key as the widget and the map page carry it: "rk17".
#include <QString>
#include <optional>

#include "core/table_model.h"

namespace terravant::ui {

// Where the ID item keeps its row's key.
inline constexpr int kRowKeyRole = Qt::UserRole + 0x5256;

inline QString row_key_text(core::RowKey key) { return QStringLiteral("rk") + QString::number(key); }

inline std::optional<core::RowKey> parse_row_key(const QString& text) {
    if (!text.startsWith(QLatin1String("rk")) || text.size() <= 2 || text.size() > 22) return std::nullopt;
    bool ok = false;
    const qulonglong value = text.mid(2).toULongLong(&ok);
    if (!ok) return std::nullopt;
    for (qsizetype i = 2; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
    return static_cast<core::RowKey>(value);
}

}  // namespace terravant::ui
