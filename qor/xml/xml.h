#pragma once
// The whole XML and CSS library.

#include "qor/xml/css_cascade.h"
#include "qor/xml/css_rules.h"
#include "qor/xml/css_styles.h"
#include "qor/xml/css_value.h"
#include "qor/xml/entities.h"
#include "qor/xml/name_pool.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"
#include "qor/xml/schema_document.h"
#include "qor/xml/schema_validator.h"
#include "qor/xml/style_sheets.h"
#include "qor/xml/text_reader.h"
#include "qor/xml/validator.h"
#include "qor/xml/writer.h"
