// Token kinds of the lexer and node kinds of the expression trees (generated from the grammar).
#pragma once
#include "compiler/parser_state.h"
#include "compiler/grammar.tab.h"
