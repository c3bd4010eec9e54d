/*
 * Sends GDAL's messages into the "exporters.gdal" log while a GdalMessages lives, and registers
 * GDAL's drivers once. The constructor pushes a handler with this object as user data. handle
 * reads it back to record error-level texts, and the destructor pops the handler, so instances
 * must end in reverse order of creation.
 */
#include "exporters/gdal_support.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <mutex>

#include "utils/logger.h"

namespace terravant::exporters {

namespace {

const utils::Logger& logger() {
    static const utils::Logger& instance = utils::get_logger("exporters.gdal");
    return instance;
}

}  // namespace

GdalMessages::GdalMessages() {
    CPLErrorReset();
    CPLPushErrorHandlerEx(
        [](CPLErr level, CPLErrorNum number, const char* text) { GdalMessages::handle(level, number, text); }, this);
}

GdalMessages::~GdalMessages() { CPLPopErrorHandler(); }

void GdalMessages::handle(int level, int, const char* text) {
    auto* self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    const QString message = QStringLiteral("GDAL: ") + QString::fromUtf8(text);
    switch (level) {
    case CE_None:
    case CE_Debug: logger().debug(message); break;
    case CE_Warning: logger().warning(message); break;
    default:
        logger().error(message);
        if (self) {
            self->failed_ = true;
            self->last_failure_ = QString::fromUtf8(text);
        }
        break;
    }
}

void register_gdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A GdalMessages lives across registration so its messages reach the log too.
        GdalMessages messages;
        GDALAllRegister();
    });
}

}  // namespace terravant::exporters
