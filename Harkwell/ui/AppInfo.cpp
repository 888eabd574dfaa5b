// SPDX-License-Identifier: MIT
#include "AppInfo.hpp"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

namespace harkwell {

// Gives the settings panel facts about this build: the version falls back to "1.0" when the
// application set none, the two addresses come from build-time macros, and the instance
// pageAddress passes the website address to the static overload, which appends a path component
// and a lang query item.
AppInfo::AppInfo(QObject* parent) : QObject(parent) {}

QString AppInfo::version() const {
    const QString named = QCoreApplication::applicationVersion();
    return named.isEmpty() ? QStringLiteral("1.0") : named;
}

QString AppInfo::websiteAddress() const { return QStringLiteral(HARKWELL_WEBSITE_URL); }

QString AppInfo::sampleCreditsAddress() const { return QStringLiteral(HARKWELL_SAMPLE_CREDITS_URL); }

QString AppInfo::pageAddress(const QString& page, const QString& language) const {
    return pageAddress(websiteAddress(), page, language);
}

QString AppInfo::pageAddress(const QString& base, const QString& page, const QString& language) {
    QUrl url(base);
    QString path = url.path();
    // Without the slash, page "support.html" on base path "/docs" would give "/docssupport.html"
    // instead of "/docs/support.html".
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    // "/" names the site's root directory itself; anything else is one file below it.
    if (page != QLatin1String("/")) path += page;
    url.setPath(path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("lang"),
                       language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("zh"));
    // Built from a fresh QUrlQuery, this replaces any query the base address carried rather than
    // adding to it.
    url.setQuery(query);
    return url.toString();
}

}  // namespace harkwell
