# Precompiled headers. Nearly every translation unit of ours includes Qt's headers, and every one
# of the plot, the calibration, the window and their tests includes QCustomPlot's, which alone
# takes seconds to parse. Each set below is compiled once per build tree, in a target of its own,
# and reused by every target of that kind, which must compile with the same Qt modules so that the
# headers mean the same (GCC refuses a precompiled header made under other macros, and
# -Winvalid-pch with -Werror makes that refusal a build error rather than a silent slow build).
# QtTest stays out: Qt gives each test folder its own QT_TESTCASE_BUILDDIR and
# QT_TESTCASE_SOURCEDIR, which would make the tests' set differ per folder.
#   shifter_use_precompiled_headers(<target> CORE|WIDGETS)

set(shifter_core_headers
  <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QObject> <QProcess> <QRegularExpression> <QString> <QStringList>
  <QTemporaryDir> <QTextStream> <QTimer>
  <algorithm> <array> <atomic> <chrono> <cstdint> <deque> <functional> <map> <memory> <mutex>
  <optional> <span> <string> <thread> <utility> <vector>)
set(shifter_widgets_headers ${shifter_core_headers}
  <QApplication> <QImage> <QPainter> <QWidget> <qcustomplot.h>)

function(shifter_make_precompiled_headers kind)
  set(owner shifter_precompiled_${kind})
  add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled_headers.cpp)
  target_link_libraries(${owner} PRIVATE ${ARGN} shifter_warnings)
  target_precompile_headers(${owner} PRIVATE ${shifter_${kind}_headers})
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF)  # it has nothing for moc
endfunction()

if(SHIFTER_PRECOMPILED_HEADERS)
  shifter_make_precompiled_headers(core Qt6::Core)
  shifter_make_precompiled_headers(widgets Qt6::Widgets QCustomPlotQt6::QCustomPlotQt6)
endif()

function(shifter_use_precompiled_headers target kind)
  if(SHIFTER_PRECOMPILED_HEADERS)
    string(TOLOWER ${kind} kind)
    target_precompile_headers(${target} REUSE_FROM shifter_precompiled_${kind})
  endif()
endfunction()
