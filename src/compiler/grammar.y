/* The LYN2 grammar. The parser drives the code context of the script block at fixed points of the
   rules; expressions are built as node trees and handed over when their statement is complete. */
%require "3.8"
%define api.pure full
%define parse.error custom
%parse-param { tLYNParserState *ps }
%lex-param { tLYNParserState *ps }
%expect 2 /* the dangling else, and "catch (" which always opens the catch variable: both shift */

%code top {
/* The parser stacks live on the native stack, so a failure thrown out of an action leaks nothing. */
#define YYSTACK_USE_ALLOCA 1
}

%code requires {
#include "compiler/parser_state.h"
}

%code {
#include "compiler/lexer.h"
#define CC (ps->Context())
#define NF (ps->Context()->Nodes())
#define LEX (ps->Lexer)
#define VAL(i) (ps->Lexer->GetValue(i))
int yylex(YYSTYPE *lvalp, tLYNParserState *ps);
void yyerror(tLYNParserState *ps, const char *msg);
}

%union {
  int32_t idx;
  tLYNExprNode *np;
}

/* Operators and punctuators. */
%token T_COMMA T_EQUAL T_AMPERSANDEQUAL T_VERTLINEEQUAL T_CHEVRONEQUAL T_MINUSEQUAL T_PLUSEQUAL
%token T_PERCENTEQUAL T_SLASHEQUAL T_BACKSLASHEQUAL T_ASTERISKEQUAL T_LOGICALOREQUAL T_LOGICALANDEQUAL
%token T_RARITHSHIFTEQUAL T_LARITHSHIFTEQUAL T_RBITSHIFTEQUAL T_QUESTION T_LOGICALOR T_LOGICALAND
%token T_VERTLINE T_CHEVRON T_AMPERSAND T_NOTEQUAL T_EQUALEQUAL T_DISCNOTEQUAL T_DISCEQUAL T_SWAP
%token T_LT T_GT T_LTOREQUAL T_GTOREQUAL T_RARITHSHIFT T_LARITHSHIFT T_RBITSHIFT T_PERCENT T_SLASH
%token T_BACKSLASH T_ASTERISK T_EXCRAMATION T_TILDE T_DECREMENT T_INCREMENT T_PLUS T_MINUS T_SHARP
%token T_DOLLAR T_LPARENTHESIS T_RPARENTHESIS T_LBRACKET T_RBRACKET T_LBRACE T_RBRACE T_DOT T_OMIT
%token T_COLON T_SEMICOLON
/* Reserved words. */
%token T_BREAK T_CONTINUE T_CONST T_CATCH T_CLASS T_CASE T_DEBUGGER T_DEFAULT T_DELETE T_DO T_EXTENDS
%token T_EXPORT T_ENUM T_ELSE T_FUNCTION T_FINALLY T_FALSE T_FOR T_GLOBAL T_GETTER T_GOTO T_INCONTEXTOF
%token T_INVALIDATE T_INSTANCEOF T_ISVALID T_IMPORT T_INT T_IN T_IF T_NULL T_NEW T_OCTET T_PROTECTED
%token T_PROPERTY T_PRIVATE T_PUBLIC T_RETURN T_REAL T_SYNCHRONIZED T_SWITCH T_STATIC T_SETTER T_STRING
%token T_SUPER T_TYPEOF T_THROW T_THIS T_TRUE T_TRY T_VOID T_VAR T_WHILE T_NAN T_INFINITY T_WITH
/* Value-carrying tokens. */
%token <idx> T_CONSTANT T_SYMBOL T_REGEXP
/* Node-only kinds (never scanned). */
%token T_UPLUS T_UMINUS T_EVAL T_POSTDECREMENT T_POSTINCREMENT T_IGNOREPROP T_PROPACCESS T_ARG T_EXPANDARG
%token T_INLINEARRAY T_ARRAYARG T_INLINEDIC T_DICELM T_WITHDOT

%type <np> expr comma_expr assign_expr cond_expr logical_or logical_and bit_or bit_xor bit_and
%type <np> equality relational shift additive multiplicative unary in_context postfix call factor
%type <np> func_expr func_expr_def arguments argument array_literal dic_literal const_array const_dic
%type <idx> const_element

%%

program
  : { ps->OpenContext(tLYNString(u"global"), ctTopLevel); }
    statement_list
    { ps->CloseContext(); }
  ;

statement_list
  : %empty
  | statement_list element
  | statement_list error T_SEMICOLON { if (ps->Block->GetCompileErrorCount() > 20) YYABORT; }
  ;

element
  : statement { }
  | block
  ;

block
  : T_LBRACE { CC->OpenScope(); } statement_list T_RBRACE { CC->CloseScope(); }
  ;

statement
  : T_SEMICOLON
  | expr T_SEMICOLON { CC->CompileExpressionStatement($1); }
  | if
  | if_else
  | while
  | do_while
  | for
  | T_BREAK T_SEMICOLON { CC->CompileBreak(); }
  | T_CONTINUE T_SEMICOLON { CC->CompileContinue(); }
  | T_DEBUGGER T_SEMICOLON { CC->CompileDebugger(); }
  | variable_def T_SEMICOLON
  | func_def
  | property_def
  | class_def
  | return
  | switch
  | with
  | case
  | try
  | throw
  ;

while
  : T_WHILE { CC->BeginLoop(false); }
    T_LPARENTHESIS expr T_RPARENTHESIS { CC->CompileLoopCondition($4, false); }
    element { CC->EndLoop(false); }
  ;

do_while
  : T_DO { CC->BeginLoop(true); }
    element T_WHILE T_LPARENTHESIS expr T_RPARENTHESIS { CC->CompileLoopCondition($6, true); }
    T_SEMICOLON { CC->EndLoop(true); }
  ;

if
  : T_IF T_LPARENTHESIS { CC->BeginIf(); }
    expr { CC->CompileIfCondition($4); }
    T_RPARENTHESIS element { CC->EndIf(); }
  ;

if_else
  : if T_ELSE { CC->BeginElse(); } element { CC->EndElse(); }
  ;

for
  : T_FOR T_LPARENTHESIS for_init T_SEMICOLON for_cond T_SEMICOLON for_step T_RPARENTHESIS
    element { CC->EndFor(); }
  ;

for_init
  : %empty { CC->BeginFor(false); }
  | { CC->BeginFor(true); } variable_def
  | expr { CC->BeginFor(false); CC->CompileExpressionStatement($1); }
  ;

for_cond
  : %empty { CC->CompileForCondition(nullptr); }
  | expr { CC->CompileForCondition($1); }
  ;

for_step
  : %empty { CC->SetForStep(nullptr); }
  | expr { CC->SetForStep($1); }
  ;

variable_def
  : T_VAR variable_id_list
  | T_CONST variable_id_list
  ;

variable_id_list
  : variable_id
  | variable_id_list T_COMMA variable_id
  ;

variable_id
  : T_SYMBOL variable_type { CC->DeclareLocal(VAL($1)); }
  | T_SYMBOL variable_type T_EQUAL assign_expr { CC->DeclareLocalWithValue(VAL($1), $4); }
  ;

variable_type
  : %empty
  | T_COLON T_SYMBOL
  | T_COLON T_VOID
  | T_COLON T_INT
  | T_COLON T_REAL
  | T_COLON T_STRING
  | T_COLON T_OCTET
  ;

func_def
  : T_FUNCTION T_SYMBOL
    { ps->OpenContext(VAL($2).AsString(), ctFunction); CC->OpenScope(); }
    func_decl_arg_opt variable_type block
    { CC->CloseScope(); ps->CloseContext(); }
  ;

func_expr_def
  : T_FUNCTION
    { ps->OpenContext(tLYNString(u"(anonymous)"), ctExprFunction); CC->OpenScope(); }
    func_decl_arg_opt variable_type block
    {
      CC->CloseScope();
      tLYNVariant fn = CC->GetFunctionObject();
      ps->CloseContext();
      $$ = NF.MakeConstant(fn);
    }
  ;

func_decl_arg_opt
  : %empty
  | T_LPARENTHESIS T_RPARENTHESIS
  | T_LPARENTHESIS func_decl_arg_collapse T_RPARENTHESIS
  | T_LPARENTHESIS func_decl_arg_list T_RPARENTHESIS
  | T_LPARENTHESIS func_decl_arg_list T_COMMA func_decl_arg_collapse T_RPARENTHESIS
  ;

func_decl_arg_list
  : func_decl_arg
  | func_decl_arg_list T_COMMA func_decl_arg
  ;

func_decl_arg
  : T_SYMBOL variable_type { CC->DeclareParameter(VAL($1), nullptr); }
  | T_SYMBOL variable_type T_EQUAL assign_expr { CC->DeclareParameter(VAL($1), $4); }
  ;

func_decl_arg_collapse
  : T_ASTERISK { CC->DeclareRestParameter(nullptr); }
  | T_SYMBOL variable_type T_ASTERISK { tLYNVariant name = VAL($1); CC->DeclareRestParameter(&name); }
  ;

property_def
  : T_PROPERTY T_SYMBOL T_LBRACE
    { ps->OpenContext(VAL($2).AsString(), ctProperty); }
    property_handler_def_list T_RBRACE
    { ps->CloseContext(); }
  ;

property_handler_def_list
  : property_handler_setter
  | property_handler_getter
  | property_handler_setter property_handler_getter
  | property_handler_getter property_handler_setter
  ;

property_handler_setter
  : T_SETTER T_LPARENTHESIS T_SYMBOL variable_type T_RPARENTHESIS
    {
      ps->OpenContext(tLYNString(u"(setter)"), ctPropertySetter);
      CC->OpenScope();
      CC->DeclareSetterParameter(VAL($3));
    }
    block
    { CC->CloseScope(); ps->CloseContext(); }
  ;

property_handler_getter
  : property_getter_decl_head
    { ps->OpenContext(tLYNString(u"(getter)"), ctPropertyGetter); CC->OpenScope(); }
    block
    { CC->CloseScope(); ps->CloseContext(); }
  ;

property_getter_decl_head
  : T_GETTER T_LPARENTHESIS T_RPARENTHESIS variable_type
  | T_GETTER variable_type
  ;

class_def
  : T_CLASS T_SYMBOL
    { ps->OpenContext(VAL($2).AsString(), ctClass); }
    class_extender block
    { ps->CloseContext(); }
  ;

class_extender
  : %empty
  | T_EXTENDS assign_expr { CC->AddSuperClass($2, true); }
  | T_EXTENDS assign_expr T_COMMA { CC->AddSuperClass($2, false); } extends_list
  ;

extends_list
  : extends_name
  | extends_list T_COMMA extends_name
  ;

extends_name
  : assign_expr { CC->AddSuperClass($1, false); }
  ;

return
  : T_RETURN T_SEMICOLON { CC->CompileReturn(nullptr); }
  | T_RETURN expr T_SEMICOLON { CC->CompileReturn($2); }
  ;

switch
  : T_SWITCH T_LPARENTHESIS expr T_RPARENTHESIS { CC->BeginSwitch($3); }
    block { CC->EndSwitch(); }
  ;

with
  : T_WITH T_LPARENTHESIS expr T_RPARENTHESIS { CC->BeginWith($3); }
    element { CC->EndWith(); }
  ;

case
  : T_CASE expr T_COLON { CC->CompileCaseLabel($2); }
  | T_DEFAULT T_COLON { CC->CompileCaseLabel(nullptr); }
  ;

try
  : T_TRY { CC->BeginTry(); } element catch element { CC->EndTry(); }
  ;

catch
  : T_CATCH { CC->BeginCatch(nullptr); }
  | T_CATCH T_LPARENTHESIS T_RPARENTHESIS { CC->BeginCatch(nullptr); }
  | T_CATCH T_LPARENTHESIS T_SYMBOL T_RPARENTHESIS { tLYNVariant name = VAL($3); CC->BeginCatch(&name); }
  ;

throw
  : T_THROW expr T_SEMICOLON { CC->CompileThrow($2); }
  ;

/* Expressions. */

expr
  : comma_expr
  | comma_expr T_IF expr { $$ = NF.MakeNP2(T_IF, $1, $3); }
  ;

comma_expr
  : assign_expr
  | comma_expr T_COMMA assign_expr { $$ = NF.MakeNP2(T_COMMA, $1, $3); }
  ;

assign_expr
  : cond_expr
  | cond_expr T_SWAP assign_expr { $$ = NF.MakeNP2(T_SWAP, $1, $3); }
  | cond_expr T_EQUAL assign_expr { $$ = NF.MakeNP2(T_EQUAL, $1, $3); }
  | cond_expr T_AMPERSANDEQUAL assign_expr { $$ = NF.MakeNP2(T_AMPERSANDEQUAL, $1, $3); }
  | cond_expr T_VERTLINEEQUAL assign_expr { $$ = NF.MakeNP2(T_VERTLINEEQUAL, $1, $3); }
  | cond_expr T_CHEVRONEQUAL assign_expr { $$ = NF.MakeNP2(T_CHEVRONEQUAL, $1, $3); }
  | cond_expr T_MINUSEQUAL assign_expr { $$ = NF.MakeNP2(T_MINUSEQUAL, $1, $3); }
  | cond_expr T_PLUSEQUAL assign_expr { $$ = NF.MakeNP2(T_PLUSEQUAL, $1, $3); }
  | cond_expr T_PERCENTEQUAL assign_expr { $$ = NF.MakeNP2(T_PERCENTEQUAL, $1, $3); }
  | cond_expr T_SLASHEQUAL assign_expr { $$ = NF.MakeNP2(T_SLASHEQUAL, $1, $3); }
  | cond_expr T_BACKSLASHEQUAL assign_expr { $$ = NF.MakeNP2(T_BACKSLASHEQUAL, $1, $3); }
  | cond_expr T_ASTERISKEQUAL assign_expr { $$ = NF.MakeNP2(T_ASTERISKEQUAL, $1, $3); }
  | cond_expr T_LOGICALOREQUAL assign_expr { $$ = NF.MakeNP2(T_LOGICALOREQUAL, $1, $3); }
  | cond_expr T_LOGICALANDEQUAL assign_expr { $$ = NF.MakeNP2(T_LOGICALANDEQUAL, $1, $3); }
  | cond_expr T_RARITHSHIFTEQUAL assign_expr { $$ = NF.MakeNP2(T_RARITHSHIFTEQUAL, $1, $3); }
  | cond_expr T_LARITHSHIFTEQUAL assign_expr { $$ = NF.MakeNP2(T_LARITHSHIFTEQUAL, $1, $3); }
  | cond_expr T_RBITSHIFTEQUAL assign_expr { $$ = NF.MakeNP2(T_RBITSHIFTEQUAL, $1, $3); }
  ;

cond_expr
  : logical_or
  | logical_or T_QUESTION cond_expr T_COLON cond_expr { $$ = NF.MakeNP3(T_QUESTION, $1, $3, $5); }
  ;

logical_or
  : logical_and
  | logical_or T_LOGICALOR logical_and { $$ = NF.MakeNP2(T_LOGICALOR, $1, $3); }
  ;

logical_and
  : bit_or
  | logical_and T_LOGICALAND bit_or { $$ = NF.MakeNP2(T_LOGICALAND, $1, $3); }
  ;

bit_or
  : bit_xor
  | bit_or T_VERTLINE bit_xor { $$ = NF.MakeNP2(T_VERTLINE, $1, $3); }
  ;

bit_xor
  : bit_and
  | bit_xor T_CHEVRON bit_and { $$ = NF.MakeNP2(T_CHEVRON, $1, $3); }
  ;

bit_and
  : equality
  | bit_and T_AMPERSAND equality { $$ = NF.MakeNP2(T_AMPERSAND, $1, $3); }
  ;

equality
  : relational
  | equality T_NOTEQUAL relational { $$ = NF.MakeNP2(T_NOTEQUAL, $1, $3); }
  | equality T_EQUALEQUAL relational { $$ = NF.MakeNP2(T_EQUALEQUAL, $1, $3); }
  | equality T_DISCNOTEQUAL relational { $$ = NF.MakeNP2(T_DISCNOTEQUAL, $1, $3); }
  | equality T_DISCEQUAL relational { $$ = NF.MakeNP2(T_DISCEQUAL, $1, $3); }
  ;

relational
  : shift
  | relational T_LT shift { $$ = NF.MakeNP2(T_LT, $1, $3); }
  | relational T_GT shift { $$ = NF.MakeNP2(T_GT, $1, $3); }
  | relational T_LTOREQUAL shift { $$ = NF.MakeNP2(T_LTOREQUAL, $1, $3); }
  | relational T_GTOREQUAL shift { $$ = NF.MakeNP2(T_GTOREQUAL, $1, $3); }
  ;

shift
  : additive
  | shift T_RARITHSHIFT additive { $$ = NF.MakeNP2(T_RARITHSHIFT, $1, $3); }
  | shift T_LARITHSHIFT additive { $$ = NF.MakeNP2(T_LARITHSHIFT, $1, $3); }
  | shift T_RBITSHIFT additive { $$ = NF.MakeNP2(T_RBITSHIFT, $1, $3); }
  ;

additive
  : multiplicative
  | additive T_PLUS multiplicative { $$ = NF.MakeNP2(T_PLUS, $1, $3); }
  | additive T_MINUS multiplicative { $$ = NF.MakeNP2(T_MINUS, $1, $3); }
  ;

multiplicative
  : unary
  | multiplicative T_PERCENT unary { $$ = NF.MakeNP2(T_PERCENT, $1, $3); }
  | multiplicative T_SLASH unary { $$ = NF.MakeNP2(T_SLASH, $1, $3); }
  | multiplicative T_BACKSLASH unary { $$ = NF.MakeNP2(T_BACKSLASH, $1, $3); }
  | multiplicative T_ASTERISK unary { $$ = NF.MakeNP2(T_ASTERISK, $1, $3); }
  ;

unary
  : in_context
  | T_EXCRAMATION unary { $$ = NF.MakeNP1(T_EXCRAMATION, $2); }
  | T_TILDE unary { $$ = NF.MakeNP1(T_TILDE, $2); }
  | T_DECREMENT unary { $$ = NF.MakeNP1(T_DECREMENT, $2); }
  | T_INCREMENT unary { $$ = NF.MakeNP1(T_INCREMENT, $2); }
  | T_NEW call { $$ = $2; $$->Op = T_NEW; }
  | T_INVALIDATE unary { $$ = NF.MakeNP1(T_INVALIDATE, $2); }
  | T_ISVALID unary { $$ = NF.MakeNP1(T_ISVALID, $2); }
  | in_context T_ISVALID { $$ = NF.MakeNP1(T_ISVALID, $1); }
  | T_DELETE unary { $$ = NF.MakeNP1(T_DELETE, $2); }
  | T_TYPEOF unary { $$ = NF.MakeNP1(T_TYPEOF, $2); }
  | T_SHARP unary { $$ = NF.MakeNP1(T_SHARP, $2); }
  | T_DOLLAR unary { $$ = NF.MakeNP1(T_DOLLAR, $2); }
  | T_PLUS unary { $$ = NF.MakeNP1(T_UPLUS, $2); }
  | T_MINUS unary { $$ = NF.MakeNP1(T_UMINUS, $2); }
  | T_AMPERSAND unary { $$ = NF.MakeNP1(T_IGNOREPROP, $2); }
  | T_ASTERISK unary { $$ = NF.MakeNP1(T_PROPACCESS, $2); }
  | in_context T_INSTANCEOF unary { $$ = NF.MakeNP2(T_INSTANCEOF, $1, $3); }
  | T_LPARENTHESIS T_INT T_RPARENTHESIS unary { $$ = NF.MakeNP1(T_INT, $4); }
  | T_INT unary { $$ = NF.MakeNP1(T_INT, $2); }
  | T_LPARENTHESIS T_REAL T_RPARENTHESIS unary { $$ = NF.MakeNP1(T_REAL, $4); }
  | T_REAL unary { $$ = NF.MakeNP1(T_REAL, $2); }
  | T_LPARENTHESIS T_STRING T_RPARENTHESIS unary { $$ = NF.MakeNP1(T_STRING, $4); }
  | T_STRING unary { $$ = NF.MakeNP1(T_STRING, $2); }
  ;

in_context
  : postfix
  | postfix T_INCONTEXTOF in_context { $$ = NF.MakeNP2(T_INCONTEXTOF, $1, $3); }
  ;

postfix
  : factor
  | T_LPARENTHESIS expr T_RPARENTHESIS { $$ = $2; }
  | postfix T_LBRACKET expr T_RBRACKET { $$ = NF.MakeNP2(T_LBRACKET, $1, $3); }
  | call
  | postfix T_DOT { LEX->SetNextIsBareWord(); } T_SYMBOL
    { $$ = NF.MakeNP2(T_DOT, $1, NF.MakeConstant(VAL($4))); }
  | postfix T_INCREMENT { $$ = NF.MakeNP1(T_POSTINCREMENT, $1); }
  | postfix T_DECREMENT { $$ = NF.MakeNP1(T_POSTDECREMENT, $1); }
  | postfix T_EXCRAMATION { $$ = NF.MakeNP1(T_EVAL, $1); }
  | T_DOT { LEX->SetNextIsBareWord(); } T_SYMBOL
    { $$ = NF.MakeNP1(T_WITHDOT, NF.MakeConstant(VAL($3))); }
  ;

call
  : postfix T_LPARENTHESIS arguments T_RPARENTHESIS { $$ = NF.MakeNP2(T_LPARENTHESIS, $1, $3); }
  ;

arguments
  : T_OMIT { $$ = NF.MakeNP0(T_OMIT); }
  | argument { $$ = NF.MakeNP1(T_ARG, $1); }
  | arguments T_COMMA argument { $$ = NF.MakeNP2(T_ARG, $3, $1); }
  ;

argument
  : %empty { $$ = nullptr; }
  | T_ASTERISK { $$ = NF.MakeNP1(T_EXPANDARG, nullptr); }
  | multiplicative T_ASTERISK { $$ = NF.MakeNP1(T_EXPANDARG, $1); }
  | assign_expr
  ;

factor
  : T_CONSTANT { $$ = NF.MakeConstant(VAL($1)); }
  | T_SYMBOL { $$ = NF.MakeNP0(T_SYMBOL); $$->Value = VAL($1); }
  | T_THIS { $$ = NF.MakeNP0(T_THIS); }
  | T_SUPER { $$ = NF.MakeNP0(T_SUPER); }
  | func_expr
  | T_GLOBAL { $$ = NF.MakeNP0(T_GLOBAL); }
  | T_VOID { $$ = NF.MakeNP0(T_VOID); }
  | array_literal
  | dic_literal
  | const_array
  | const_dic
  | T_SLASHEQUAL { LEX->SetStartOfRegExp(); } T_REGEXP
    { $$ = NF.MakeNP0(T_REGEXP); $$->Value = VAL($3); }
  | T_SLASH { LEX->SetStartOfRegExp(); } T_REGEXP
    { $$ = NF.MakeNP0(T_REGEXP); $$->Value = VAL($3); }
  ;

func_expr
  : func_expr_def
  ;

array_literal
  : T_LBRACKET { NF.PushPending(NF.MakeNP0(T_INLINEARRAY)); } array_elm_list T_RBRACKET
    { $$ = NF.PopPending(); }
  ;

array_elm_list
  : array_elm
  | array_elm_list T_COMMA array_elm
  ;

array_elm
  : %empty { NF.AddToPending(NF.MakeNP1(T_ARRAYARG, nullptr)); }
  | assign_expr { NF.AddToPending(NF.MakeNP1(T_ARRAYARG, $1)); }
  ;

dic_literal
  : T_PERCENT T_LBRACKET { NF.PushPending(NF.MakeNP0(T_INLINEDIC)); } dic_elm_list dic_dummy_elm_opt T_RBRACKET
    { $$ = NF.PopPending(); }
  ;

dic_elm_list
  : %empty
  | dic_elm
  | dic_elm_list T_COMMA dic_elm
  ;

dic_elm
  : assign_expr T_COMMA assign_expr { NF.AddToPending(NF.MakeNP2(T_DICELM, $1, $3)); }
  | T_SYMBOL T_COLON assign_expr
    { NF.AddToPending(NF.MakeNP2(T_DICELM, NF.MakeConstant(VAL($1).AsString()), $3)); }
  ;

dic_dummy_elm_opt
  : %empty
  | T_COMMA
  ;

const_array
  : T_LPARENTHESIS T_CONST T_RPARENTHESIS T_LBRACKET
    { NF.PushPending(NF.MakeConstant(CC->CreateConstantArray())); }
    const_array_elm_list_opt T_RBRACKET
    { $$ = NF.PopPending(); }
  ;

const_array_elm_list_opt
  : %empty
  | const_array_elm_list
  ;

const_array_elm_list
  : const_array_elm
  | const_array_elm_list T_COMMA const_array_elm
  ;

/* The elements of constant containers go straight from the lexer's value table into the container:
   an element is the index of its value there (0 is void), and its slot is given back once the element
   is stored, so a constant of millions of elements makes no node per element and keeps few values. */
const_array_elm
  : const_element
    { CC->AddConstantArrayItem(NF.TopPending()->Value, VAL($1)); LEX->ReleaseValue($1); }
  ;

const_element
  : T_MINUS T_CONSTANT { LEX->ChangeValueSign($2); $$ = $2; }
  | T_PLUS T_CONSTANT { LEX->ValueToNumber($2); $$ = $2; }
  | T_CONSTANT { $$ = $1; }
  | T_VOID { $$ = 0; }
  | const_array { $$ = LEX->KeepValue($1->Value); }
  | const_dic { $$ = LEX->KeepValue($1->Value); }
  ;

const_dic
  : T_LPARENTHESIS T_CONST T_RPARENTHESIS T_PERCENT T_LBRACKET
    { NF.PushPending(NF.MakeConstant(CC->CreateConstantDictionary())); }
    const_dic_elm_list_opt T_RBRACKET
    { $$ = NF.PopPending(); }
  ;

const_dic_elm_list_opt
  : %empty
  | const_dic_elm_list
  ;

const_dic_elm_list
  : const_dic_elm
  | const_dic_elm_list T_COMMA const_dic_elm
  ;

const_dic_elm
  : T_CONSTANT T_COMMA const_element
    {
      CC->AddConstantDictionaryItem(NF.TopPending()->Value, tLYNVariant(VAL($1).AsString()), VAL($3));
      LEX->ReleaseValue($1);
      LEX->ReleaseValue($3);
    }
  ;

%%
/* A syntax error: the report stays "syntax error"; what was found and what was expected there go to
   the block for hosts that show more. */
static int yyreport_syntax_error(const yypcontext_t *ctx, tLYNParserState *ps) {
  enum { kMaxExpected = 6 };
  yysymbol_kind_t expected[kMaxExpected];
  const char *names[kMaxExpected];
  int n = yypcontext_expected_tokens(ctx, expected, kMaxExpected);
  if (n < 0) n = 0;
  for (int i = 0; i < n; ++i) names[i] = yysymbol_name(expected[i]);
  LYNNoteSyntaxDetail(ps, yysymbol_name(yypcontext_token(ctx)), names, n);
  yyerror(ps, "syntax error");
  return 0;
}
