"""The code host's workflows as the local runner (here.py) and lint read them.

A workflow file is YAML (PyYAML reads "on" as True: both are taken). Its
expressions, ${{ ... }}, are GitHub's expression language: literals (null,
true, false, numbers, 'strings' with '' for a quote), contexts with
properties (a.b, a['b'], names with hyphens), the operators ! < <= > >=
== != && || and parentheses, and the functions contains, startsWith,
endsWith, format, join, toJSON, fromJSON and the status functions
success, always, failure, cancelled. As on the code host, && and || give
one of their operands, == compares strings without regard to case and
other kinds as numbers, and a value is false when it is false, 0, '',
null or NaN.

parse(text) gives an expression's tree (a Expression), which names the
contexts it reads (.reads()) and evaluates against a dict of them
(.evaluate(contexts, status)); expressions_in(text) finds each ${{ }} of a
value; substitute(value, contexts) gives the value with them evaluated.
"""

import json
import math
import re

import yaml


class ExpressionError(ValueError):
    pass


_TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<number>0x[0-9a-fA-F]+|-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)
  | (?P<string>'(?:[^']|'')*')
  | (?P<operator>&&|\|\||==|!=|<=|>=|[!<>()\[\].,*])
  | (?P<name>[A-Za-z_][A-Za-z0-9_-]*)
""", re.VERBOSE)

FUNCTIONS = {"contains", "startswith", "endswith", "format", "join", "tojson", "fromjson",
             "success", "always", "failure", "cancelled", "hashfiles"}
STATUS_FUNCTIONS = {"success", "always", "failure", "cancelled"}


def _tokens(text):
    position, found = 0, []
    while position < len(text):
        match = _TOKEN.match(text, position)
        if not match:
            raise ExpressionError(f"cannot read {text[position:]!r} in {text!r}")
        position = match.end()
        kind = match.lastgroup
        if kind != "space":
            found.append((kind, match.group()))
    found.append(("end", ""))
    return found


class Expression:
    """A node: kind is literal, context, property, index, not, binary, call."""

    def __init__(self, kind, *parts):
        self.kind, self.parts = kind, parts

    def reads(self):
        """The contexts and properties read, as dotted paths (a.b.c)."""
        if self.kind == "context":
            return [self.parts[0]]
        if self.kind in ("property", "index"):
            base = self.parts[0]
            inner = base.reads()
            key = self.parts[1]
            if base.kind in ("context", "property", "index") and isinstance(key, Expression) and key.kind == "literal":
                return [inner[0] + "." + str(key.parts[0])] + inner[1:]
            if base.kind in ("context", "property", "index") and isinstance(key, str):
                return [inner[0] + "." + key] + inner[1:]
            return inner + (key.reads() if isinstance(key, Expression) else [])
        found = []
        for part in self.parts:
            if isinstance(part, Expression):
                found += part.reads()
            elif isinstance(part, list):
                for each in part:
                    found += each.reads()
        return found

    def calls(self):
        """The functions called, by their lower-case names."""
        found = []
        if self.kind == "call":
            found.append(self.parts[0])
        for part in self.parts:
            if isinstance(part, Expression):
                found += part.calls()
            elif isinstance(part, list):
                for each in part:
                    found += each.calls()
        return found

    def evaluate(self, contexts, status="success"):
        kind, parts = self.kind, self.parts
        if kind == "literal":
            return parts[0]
        if kind == "context":
            return contexts.get(parts[0].lower())
        if kind in ("property", "index"):
            base = parts[0].evaluate(contexts, status)
            key = parts[1] if isinstance(parts[1], str) else parts[1].evaluate(contexts, status)
            if key == "*":
                raise ExpressionError("the filter .* is not supported here")
            if isinstance(base, dict):
                for name, value in base.items():
                    if str(name).lower() == str(key).lower():
                        return value
                return None
            if isinstance(base, list) and isinstance(key, (int, float)) and 0 <= int(key) < len(base):
                return base[int(key)]
            return None
        if kind == "not":
            return not truthy(parts[0].evaluate(contexts, status))
        if kind == "binary":
            operator, left = parts[0], parts[1].evaluate(contexts, status)
            if operator == "&&":
                return parts[2].evaluate(contexts, status) if truthy(left) else left
            if operator == "||":
                return left if truthy(left) else parts[2].evaluate(contexts, status)
            return compare(operator, left, parts[2].evaluate(contexts, status))
        if kind == "call":
            name, arguments = parts[0], parts[1]
            if name in STATUS_FUNCTIONS:
                return {"success": status == "success", "always": True,
                        "failure": status == "failure", "cancelled": status == "cancelled"}[name]
            values = [argument.evaluate(contexts, status) for argument in arguments]
            return call(name, values)
        raise ExpressionError(f"unknown node {kind}")


class _Parser:
    def __init__(self, text):
        self.text, self.tokens, self.at = text, _tokens(text), 0

    def peek(self):
        return self.tokens[self.at]

    def take(self, value=None):
        token = self.tokens[self.at]
        if value is not None and token[1] != value:
            raise ExpressionError(f"expected {value!r}, found {token[1] or 'the end'!r} in {self.text!r}")
        self.at += 1
        return token

    def parse(self):
        tree = self.binary()
        if self.peek()[0] != "end":
            raise ExpressionError(f"{self.peek()[1]!r} is left over in {self.text!r}")
        return tree

    # The binary operators, loosest first: each level's operands are the next's.
    LEVELS = (("||",), ("&&",), ("==", "!=", "<", "<=", ">", ">="))

    def binary(self, level=0):
        if level == len(self.LEVELS):
            return self.unary()
        tree = self.binary(level + 1)
        while self.peek()[1] in self.LEVELS[level]:
            operator = self.take()[1]
            tree = Expression("binary", operator, tree, self.binary(level + 1))
        return tree

    def unary(self):
        if self.peek()[1] == "!":
            self.take()
            return Expression("not", self.unary())
        return self.postfix(self.primary())

    def primary(self):
        kind, value = self.take()
        if kind == "number":
            number = int(value, 16) if value.lower().startswith("0x") else float(value)
            return Expression("literal", int(number) if isinstance(number, float) and number.is_integer() else number)
        if kind == "string":
            return Expression("literal", value[1:-1].replace("''", "'"))
        if kind == "operator" and value == "(":
            tree = self.binary()
            self.take(")")
            return tree
        if kind == "name":
            lowered = value.lower()
            if lowered in ("true", "false"):
                return Expression("literal", lowered == "true")
            if lowered == "null":
                return Expression("literal", None)
            if self.peek()[1] == "(":
                if lowered not in FUNCTIONS:
                    raise ExpressionError(f"no function {value} in {self.text!r}")
                self.take("(")
                arguments = []
                while self.peek()[1] != ")":
                    arguments.append(self.binary())
                    if self.peek()[1] == ",":
                        self.take()
                self.take(")")
                return Expression("call", lowered, arguments)
            return Expression("context", lowered)
        raise ExpressionError(f"unexpected {value or 'end'!r} in {self.text!r}")

    def postfix(self, tree):
        while self.peek()[1] in (".", "["):
            if self.take()[1] == ".":
                kind, value = self.take()
                if kind not in ("name",) and value != "*":
                    raise ExpressionError(f"a property name, not {value!r}, in {self.text!r}")
                tree = Expression("property", tree, value)
            else:
                key = self.binary()
                self.take("]")
                tree = Expression("index", tree, key)
        return tree


def parse(text):
    return _Parser(text).parse()


def truthy(value):
    if isinstance(value, float) and math.isnan(value):
        return False
    return value not in (False, 0, "", None)


def _number(value):
    if value is None:
        return 0
    if isinstance(value, bool):
        return 1 if value else 0
    if isinstance(value, (int, float)):
        return value
    if isinstance(value, str):
        text = value.strip()
        if text == "":
            return 0
        try:
            return int(text, 16) if text.lower().startswith("0x") else float(text)
        except ValueError:
            return math.nan
    return math.nan


def compare(operator, left, right):
    if isinstance(left, str) and isinstance(right, str):
        left, right = left.lower(), right.lower()
    elif type(left) is not type(right) or isinstance(left, (dict, list)):
        if isinstance(left, (dict, list)) or isinstance(right, (dict, list)):
            if operator in ("==", "!="):
                same = left is right
                return same if operator == "==" else not same
            return False
        left, right = _number(left), _number(right)
    if operator == "==":
        return left == right
    if operator == "!=":
        return left != right
    try:
        return {"<": left < right, "<=": left <= right, ">": left > right, ">=": left >= right}[operator]
    except TypeError:
        return False


def text_of(value):
    """A value as the code host writes it into a string."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    if isinstance(value, (dict, list)):
        return json.dumps(value, indent=2)
    return str(value)


def call(name, values):
    if name == "contains":
        haystack, needle = values
        if isinstance(haystack, list):
            return any(isinstance(each, str) and isinstance(needle, str) and each.lower() == needle.lower()
                       or each == needle for each in haystack)
        return text_of(needle).lower() in text_of(haystack).lower()
    if name == "startswith":
        return text_of(values[0]).lower().startswith(text_of(values[1]).lower())
    if name == "endswith":
        return text_of(values[0]).lower().endswith(text_of(values[1]).lower())
    if name == "format":
        template, arguments = text_of(values[0]), values[1:]
        return re.sub(r"\{(\d+)\}", lambda match: text_of(arguments[int(match.group(1))]),
                      template.replace("{{", "\0").replace("}}", "\1")).replace("\0", "{").replace("\1", "}")
    if name == "join":
        items, separator = values[0], (text_of(values[1]) if len(values) > 1 else ",")
        return separator.join(text_of(each) for each in items) if isinstance(items, list) else text_of(items)
    if name == "tojson":
        return json.dumps(values[0], indent=2)
    if name == "fromjson":
        return json.loads(text_of(values[0]))
    raise ExpressionError(f"the function {name} is not supported here")


_TEMPLATE = re.compile(r"\$\{\{(.*?)\}\}", re.DOTALL)


def expressions_in(value):
    """The expressions of a value (a string; or every string in a list or dict), as text."""
    if isinstance(value, str):
        return [match.group(1).strip() for match in _TEMPLATE.finditer(value)]
    if isinstance(value, dict):
        return [each for key, item in value.items() for each in expressions_in(key) + expressions_in(item)]
    if isinstance(value, list):
        return [each for item in value for each in expressions_in(item)]
    return []


def substitute(value, contexts, status="success"):
    """A value with its expressions evaluated: a string that is one expression
    alone gives that expression's value; any other, text."""
    if isinstance(value, dict):
        return {key: substitute(item, contexts, status) for key, item in value.items()}
    if isinstance(value, list):
        return [substitute(item, contexts, status) for item in value]
    if not isinstance(value, str):
        return value
    found = _TEMPLATE.findall(value)
    if len(found) == 1 and _TEMPLATE.sub("", value).strip() == "":
        return parse(found[0].strip()).evaluate(contexts, status)
    return _TEMPLATE.sub(lambda match: text_of(parse(match.group(1).strip()).evaluate(contexts, status)), value)


def condition(text, contexts, status="success"):
    """Whether a job's or step's if holds: an expression (with or without
    ${{ }}); without a status function in it, success() && (it)."""
    if text is None:
        return status == "success"
    if isinstance(text, bool):
        return text and status == "success"
    text = str(text).strip()
    found = _TEMPLATE.findall(text)
    if len(found) == 1 and _TEMPLATE.sub("", text).strip() == "":
        text = found[0].strip()
    tree = parse(text)
    if not set(tree.calls()) & STATUS_FUNCTIONS and status != "success":
        return False
    return truthy(tree.evaluate(contexts, status))


def load(path):
    with open(path) as file:
        workflow = yaml.safe_load(file)
    if True in workflow and "on" not in workflow:
        workflow["on"] = workflow.pop(True)
    return workflow
