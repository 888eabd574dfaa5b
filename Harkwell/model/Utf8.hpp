// SPDX-License-Identifier: MIT
// Text between the core, which holds UTF-8 in std::string, and the views, which read QString.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace harkwell {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace harkwell
