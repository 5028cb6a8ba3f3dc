/* The plug-in's description: shared by the version resource and GetDLLInfo, so they cannot differ.
   Plain preprocessor text, as the resource compiler reads it too. */
#pragma once

#define ZX_EXCEL_VERSION_MAJOR 1
#define ZX_EXCEL_VERSION_MINOR 3
#define ZX_EXCEL_FILE_VERSION 1, 3, 0, 9
#define ZX_EXCEL_FILE_VERSION_TEXT "1.3.0.9"
#define ZX_EXCEL_PRODUCT_VERSION 1, 3, 0, 0
#define ZX_EXCEL_PRODUCT_VERSION_TEXT "1.3.0.0"
#define ZX_EXCEL_DESCRIPTION "Export dat do MS Excel"
#define ZX_EXCEL_FILE_NAME "zx_excel.dll"
#define ZX_EXCEL_AUTHOR "Aurel Tenvask"
#define ZX_EXCEL_TITLE "Export do MS Excel"
#define ZX_EXCEL_SHORT_NAME "Excel"
#define ZX_EXCEL_KIND 1
