#pragma once
// The HTML element classes.

#include "qor/html/attributes.h"
#include "qor/html/block.h"
#include "qor/html/content_model.h"
#include "qor/html/element_class.h"
#include "qor/html/forms.h"
#include "qor/html/frames.h"
#include "qor/html/html_base.h"
#include "qor/html/images.h"
#include "qor/html/line_break.h"
#include "qor/html/lists.h"
#include "qor/html/phrase.h"
#include "qor/html/tables.h"
#include "qor/html/tag_lists.h"
