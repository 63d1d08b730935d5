#!/usr/bin/env python3
"""A remote repository service for the tests, on loopback, from the standard library.

It speaks the service's protocol: a document-style WSDL 1.1 description at
"service.php?wsdl", SOAP 1.1 calls of the fourteen operations posted to
"service.php", and the content of stored versions at
"viewDoc.php?ID=<item>[&versionID=<version>]". Users, items (folders, files,
encrypted files) and versions live in memory.

What the protocol leaves to the service is settled here:
  - the caller is the user named by the request's Basic authorisation (the login
    is the user's e-mail field); with logins on (--user given) a request without
    an accepted login is answered 401, the schema include excepted; with logins
    off the caller is user 1;
  - sCanReserve answers 1 while the item is free, sCanUnreserve 1 while the caller
    holds it, sReserve the holder's id;
  - sGetVersions with version -1 lists the versions oldest first, the newest is
    the current one (version 0);
  - sUpdateUser with an empty password keeps the stored password; answers never
    carry passwords;
  - sGetItemContent of an unknown folder (-1 included, or an id that is no
    folder) answers no list; every other operation on an unknown id answers a
    Fault, as does a request that does not follow the description (names, order,
    namespace, numbers, SOAPAction).

Options: --tls CERT (a PEM file with the certificate and its key), --log DIR (each
request's raw bytes in a file of its own, numbered), --user LOGIN:PASSWORD (repeated;
turns logins on), --pretty (answers indented), --schema split (the record types in
"types.xsd", included by a relative location, or by --include-url), --time T (a
fixed clock), --port-file FILE (the port chosen, written once the service listens).

POST /_control takes one JSON command (never logged):
  {"command": "script", "on": OPERATION|"wsdl"|"viewDoc"|"types"|"*",
   "do": ACTION, "times": N (default 1, -1 for ever), ...}
    ACTION: "fault" (faultstring, faultcode, faultactor, detail, status=500),
    "empty-fault", "no-envelope", "no-body", "foreign-namespace", "no-result",
    "int" (text), "empty-answer", "comments", "many" (count), "raw" (body,
    status=200, type), "status" (status), "unauthorized", "delay" (seconds, then
    the normal answer), "cut" (the normal answer's length announced, half sent);
  {"command": "set", "pretty": true|false};
  {"command": "state"}: users (with passwords), items and versions (without content)
  as JSON.
"""

import argparse
import base64
import binascii
import hashlib
import json
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
WSDL = "http://schemas.xmlsoap.org/wsdl/"
WSDL_SOAP = "http://schemas.xmlsoap.org/wsdl/soap/"
XSD = "http://www.w3.org/2001/XMLSchema"
TNS = "urn:LedraService"
SOAP_HTTP = "http://schemas.xmlsoap.org/soap/http"

USER_FIELDS = [("id", int), ("nachname", str), ("vorname", str), ("strasse", str),
               ("postfach", str), ("land", str), ("plz", str), ("ort", str), ("email", str),
               ("password", str), ("guest", str), ("loginEnabled", str),
               ("administrator", str), ("is_group", str)]
ITEM_FIELDS = [("id", int), ("parentID", int), ("item_type", int), ("name", str),
               ("description", str), ("ownerUser", int), ("ownerGroup", int), ("mode", int),
               ("createBy", int), ("createDate", int), ("modifiedDate", int),
               ("reservedBy", int)]
VERSION_FIELDS = [("id", int), ("itemID", int), ("createBy", int), ("mimeType", str),
                  ("description", str), ("createDate", int), ("modifiedDate", int)]
RECORDS = {"UserRecord": USER_FIELDS, "ItemRecord": ITEM_FIELDS, "VersionRecord": VERSION_FIELDS}
LISTS = {"users": ("user", "UserRecord"), "items": ("item", "ItemRecord"),
         "versions": ("version", "VersionRecord")}

# The operations: parameters in order (a name with its XML Schema type, or a record
# element with its record type), the result (a list element or "result"), and the
# soapAction of the binding (None: the binding names none).
OPERATIONS = {
    "sGetUserTable": ([], "users", "urn:LedraService#sGetUserTable"),
    "sUpdateUser": ([("theUser", "UserRecord")], "result", "urn:LedraService#sUpdateUser"),
    "sDeleteUser": ([("theUserID", "int")], "result", "urn:LedraService#sDeleteUser"),
    "sGetItemContent": ([("itemID", "int")], "items", "urn:LedraService#sGetItemContent"),
    "sUpdateItem": ([("itemData", "ItemRecord")], "result", "urn:LedraService#sUpdateItem"),
    "sDeleteItem": ([("itemID", "int")], "result", None),
    "sAddVersion": ([("itemID", "int"), ("mimeType", "string"), ("description", "string"),
                     ("encodedData", "string"), ("modTime", "int")], "result",
                    "urn:LedraService#sAddVersion"),
    "sUpdateVersion": ([("itemID", "int"), ("versionID", "int"), ("mimeType", "string"),
                        ("description", "string")], "result", None),
    "sDeleteVersion": ([("itemID", "int"), ("versionID", "int")], "result", None),
    "sGetVersions": ([("itemID", "int"), ("versionID", "int")], "versions",
                     "urn:LedraService#sGetVersions"),
    "sCanReserve": ([("itemID", "int")], "result", None),
    "sCanUnreserve": ([("itemID", "int")], "result", None),
    "sReserve": ([("itemID", "int")], "result", None),
    "sUnreserve": ([("itemID", "int")], "result", None),
}

FOLDER, FILE, ENCRYPTED_FILE = 0, 1, 28
ROOT_FOLDER = 1
NUMBER = re.compile(r"-?[0-9]+\Z")


class Fault(Exception):
    def __init__(self, faultstring, faultcode="SOAP-ENV:Client"):
        super().__init__(faultstring)
        self.faultstring = faultstring
        self.faultcode = faultcode


# ---- The description ---------------------------------------------------------------------

def record_types_xsd():
    parts = []
    for name, fields in RECORDS.items():
        elements = "".join('<xsd:element name="%s" type="xsd:%s"/>'
                           % (field, "int" if kind is int else "string")
                           for field, kind in fields)
        parts.append('<xsd:complexType name="%s"><xsd:sequence>%s</xsd:sequence>'
                     '</xsd:complexType>' % (name, elements))
    for list_name, (record, record_type) in LISTS.items():
        parts.append('<xsd:complexType name="%sList"><xsd:sequence><xsd:element name="%s" '
                     'type="tns:%s" minOccurs="0" maxOccurs="unbounded"/></xsd:sequence>'
                     '</xsd:complexType>' % (record_type, record, record_type))
    return "".join(parts)


def operation_elements_xsd():
    parts = []
    for name, (params, result, _) in OPERATIONS.items():
        inputs = "".join('<xsd:element name="%s" type="%s:%s"/>'
                         % (param, "tns" if kind in RECORDS else "xsd", kind)
                         for param, kind in params)
        parts.append('<xsd:element name="%s"><xsd:complexType><xsd:sequence>%s'
                     '</xsd:sequence></xsd:complexType></xsd:element>' % (name, inputs))
        if result == "result":
            output = '<xsd:element name="result" type="xsd:int"/>'
        else:
            output = ('<xsd:element name="%s" type="tns:%sList" minOccurs="0"/>'
                      % (result, LISTS[result][1]))
        parts.append('<xsd:element name="%sResponse"><xsd:complexType><xsd:sequence>%s'
                     '</xsd:sequence></xsd:complexType></xsd:element>' % (name, output))
    return "".join(parts)


SCHEMA_OPEN = ('<xsd:schema xmlns:xsd="%s" xmlns:tns="%s" targetNamespace="%s" '
               'elementFormDefault="qualified">' % (XSD, TNS, TNS))


def types_document():
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + SCHEMA_OPEN + record_types_xsd() + "</xsd:schema>\n"


def wsdl_document(address, split, include_url):
    if split:
        types = '<xsd:include schemaLocation="%s"/>' % (include_url or "types.xsd")
    else:
        types = record_types_xsd()
    messages, port_ops, binding_ops = [], [], []
    for name, (_, _, action) in OPERATIONS.items():
        messages.append('<message name="%sRequest"><part name="parameters" element="tns:%s"/>'
                        '</message>' % (name, name))
        messages.append('<message name="%sResponse"><part name="parameters" element="tns:%sResponse"/>'
                        '</message>' % (name, name))
        port_ops.append('<operation name="%s"><input message="tns:%sRequest"/>'
                        '<output message="tns:%sResponse"/></operation>' % (name, name, name))
        soap_operation = ('<soap:operation soapAction="%s" style="document"/>' % action) if action else ""
        binding_ops.append('<operation name="%s">%s<input><soap:body use="literal"/></input>'
                           '<output><soap:body use="literal"/></output></operation>'
                           % (name, soap_operation))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<definitions xmlns="%s" xmlns:soap="%s" xmlns:xsd="%s" xmlns:tns="%s" '
            'targetNamespace="%s" name="LedraService">'
            '<types>%s%s%s</xsd:schema></types>%s'
            '<portType name="LedraPortType">%s</portType>'
            '<binding name="LedraBinding" type="tns:LedraPortType">'
            '<soap:binding style="document" transport="%s"/>%s</binding>'
            '<service name="LedraService"><port name="LedraPort" binding="tns:LedraBinding">'
            '<soap:address location="%s"/></port></service></definitions>\n'
            % (WSDL, WSDL_SOAP, XSD, TNS, TNS, SCHEMA_OPEN, types, operation_elements_xsd(),
               "".join(messages), "".join(port_ops), SOAP_HTTP, "".join(binding_ops), address))


# ---- The repository in memory --------------------------------------------------------------

class Repository:
    def __init__(self, logins, clock):
        self.lock = threading.Lock()
        self.clock = clock
        self.users = {}
        self.items = {}
        self.versions = {}  # id -> record with "content" bytes
        self.logins_on = bool(logins)
        for number, (login, password) in enumerate(logins or [("admin", "")], start=1):
            user = {field: (0 if kind is int else "") for field, kind in USER_FIELDS}
            user.update(id=number, nachname=login, email=login, password=password,
                        loginEnabled="X", administrator="X" if number == 1 else "")
            self.users[number] = user
        now = self.clock()
        self.items[ROOT_FOLDER] = {"id": ROOT_FOLDER, "parentID": 0, "item_type": FOLDER,
                                   "name": "Documents", "description": "", "ownerUser": 1,
                                   "ownerGroup": 0, "mode": 0, "createBy": 1,
                                   "createDate": now, "modifiedDate": now, "reservedBy": 0}

    def caller(self, login, password):
        """The id of the user of an accepted login; None when refused."""
        if not self.logins_on:
            return 1
        for user in self.users.values():
            if (login is not None and user["email"] == login and user["password"] == password
                    and user["password"] and user["loginEnabled"]):
                return user["id"]
        return None

    def item(self, item_id):
        if item_id not in self.items:
            raise Fault("Unknown item: %d" % item_id)
        return self.items[item_id]

    def file(self, item_id):
        item = self.item(item_id)
        if item["item_type"] not in (FILE, ENCRYPTED_FILE):
            raise Fault("Not a file: %d" % item_id)
        return item

    def version(self, item_id, version_id):
        version = self.versions.get(version_id)
        if version is None or version["itemID"] != item_id:
            raise Fault("Unknown version: %d of item %d" % (version_id, item_id))
        return version

    def versions_of(self, item_id):
        return sorted((v for v in self.versions.values() if v["itemID"] == item_id),
                      key=lambda v: v["id"])

    def next_id(self, table):
        return max(table, default=0) + 1

    def subtree(self, item_id):
        found = [item_id]
        for child in [i for i, item in self.items.items() if item["parentID"] == item_id]:
            found += self.subtree(child)
        return found

    # ---- The operations ----

    def sGetUserTable(self, caller):
        return [dict(user, password="") for _, user in sorted(self.users.items())]

    def sUpdateUser(self, caller, theUser):
        user_id = theUser["id"]
        if user_id == 0:
            user_id = self.next_id(self.users)
            self.users[user_id] = dict(theUser, id=user_id)
            return user_id
        if user_id not in self.users:
            raise Fault("Unknown user: %d" % user_id)
        stored = self.users[user_id]
        password = theUser["password"] or stored["password"]
        stored.update(theUser)
        stored["password"] = password
        return user_id

    def sDeleteUser(self, caller, theUserID):
        if theUserID not in self.users:
            raise Fault("Unknown user: %d" % theUserID)
        del self.users[theUserID]
        return 1

    def sGetItemContent(self, caller, itemID):
        folder = self.items.get(itemID)
        if folder is None or folder["item_type"] != FOLDER:
            return None
        return [dict(item) for _, item in sorted(self.items.items()) if item["parentID"] == itemID]

    def sUpdateItem(self, caller, itemData):
        item_id = itemData["id"]
        if itemData["item_type"] not in (FOLDER, FILE, ENCRYPTED_FILE):
            raise Fault("Unknown item type: %d" % itemData["item_type"])
        if not itemData["name"]:
            raise Fault("An item needs a name")
        parent = self.items.get(itemData["parentID"])
        if parent is None or parent["item_type"] != FOLDER:
            raise Fault("Unknown folder: %d" % itemData["parentID"])
        now = self.clock()
        if item_id == 0:
            item_id = self.next_id(self.items)
            self.items[item_id] = dict(itemData, id=item_id, createBy=caller, createDate=now,
                                       modifiedDate=now, reservedBy=0)
            return item_id
        stored = self.item(item_id)
        if itemData["parentID"] in self.subtree(item_id):
            raise Fault("A folder cannot move into itself")
        for field in ("parentID", "name", "description", "ownerUser", "ownerGroup", "mode"):
            stored[field] = itemData[field]
        stored["modifiedDate"] = now
        return item_id

    def sDeleteItem(self, caller, itemID):
        self.item(itemID)
        for gone in self.subtree(itemID):
            del self.items[gone]
            for version in self.versions_of(gone):
                del self.versions[version["id"]]
        return 1

    def sAddVersion(self, caller, itemID, mimeType, description, encodedData, modTime):
        item = self.file(itemID)
        if item["reservedBy"] not in (0, caller):
            raise Fault("Item %d is reserved by user %d" % (itemID, item["reservedBy"]))
        try:
            content = base64.b64decode(encodedData, validate=True)
        except (binascii.Error, ValueError):
            raise Fault("encodedData is no Base64 text")
        version_id = self.next_id(self.versions)
        now = self.clock()
        self.versions[version_id] = {"id": version_id, "itemID": itemID, "createBy": caller,
                                     "mimeType": mimeType, "description": description,
                                     "createDate": now, "modifiedDate": modTime,
                                     "content": content}
        item["modifiedDate"] = now
        return version_id

    def sUpdateVersion(self, caller, itemID, versionID, mimeType, description):
        self.file(itemID)
        version = self.version(itemID, versionID)
        version.update(mimeType=mimeType, description=description)
        return 1

    def sDeleteVersion(self, caller, itemID, versionID):
        self.file(itemID)
        self.version(itemID, versionID)
        del self.versions[versionID]
        return 1

    def sGetVersions(self, caller, itemID, versionID):
        self.file(itemID)
        versions = self.versions_of(itemID)
        if versionID == -1:
            chosen = versions
        elif versionID == 0:
            chosen = versions[-1:]
        else:
            chosen = [self.version(itemID, versionID)]
        return [{k: v for k, v in version.items() if k != "content"} for version in chosen]

    def sCanReserve(self, caller, itemID):
        return 1 if self.item(itemID)["reservedBy"] == 0 else 0

    def sCanUnreserve(self, caller, itemID):
        return 1 if self.item(itemID)["reservedBy"] == caller else 0

    def sReserve(self, caller, itemID):
        item = self.item(itemID)
        if item["reservedBy"] not in (0, caller):
            raise Fault("Item %d is reserved by user %d" % (itemID, item["reservedBy"]))
        item["reservedBy"] = caller
        return caller

    def sUnreserve(self, caller, itemID):
        item = self.item(itemID)
        if item["reservedBy"] == 0:
            return 0
        if item["reservedBy"] != caller:
            raise Fault("Item %d is reserved by user %d" % (itemID, item["reservedBy"]))
        item["reservedBy"] = 0
        return 1

    def content(self, item_id, version_id):
        """The bytes and MIME type of a version; None when there is none."""
        item = self.items.get(item_id)
        if item is None:
            return None
        versions = self.versions_of(item_id)
        if version_id is None:
            version = versions[-1] if versions else None
        else:
            version = next((v for v in versions if v["id"] == version_id), None)
        return None if version is None else (version["content"], version["mimeType"])

    def state(self):
        versions = []
        for _, version in sorted(self.versions.items()):
            shown = {k: v for k, v in version.items() if k != "content"}
            shown["size"] = len(version["content"])
            shown["md5"] = hashlib.md5(version["content"]).hexdigest()
            versions.append(shown)
        return {"users": [user for _, user in sorted(self.users.items())],
                "items": [item for _, item in sorted(self.items.items())],
                "versions": versions}


# ---- Requests and answers -------------------------------------------------------------------

def local(tag):
    return tag.rsplit("}", 1)[-1]


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def element_children(element):
    return [child for child in element if isinstance(child.tag, str)]


def read_value(element, kind, where):
    if len(element_children(element)):
        raise Fault("%s holds elements" % where)
    text = element.text or ""
    if kind in ("int", int):
        if not NUMBER.match(text):
            raise Fault("%s is no number: %r" % (where, text))
        value = int(text)
        if not -2 ** 31 <= value < 2 ** 31:
            raise Fault("%s is beyond 32 bits: %s" % (where, text))
        return value
    return text


def expect_children(parent, names, where):
    children = element_children(parent)
    found = [local(child.tag) for child in children]
    if found != names:
        raise Fault("%s holds %s, expected %s" % (where, found, names))
    for child in children:
        if namespace(child.tag) != TNS:
            raise Fault("%s is not in the target namespace" % local(child.tag))
    return children


def read_request(body):
    """The operation and its arguments of a request envelope; Fault when it does not
    follow the description."""
    try:
        envelope = ET.fromstring(body)
    except ET.ParseError as error:
        raise Fault("The request is no XML: %s" % error)
    if envelope.tag != "{%s}Envelope" % SOAP_ENV:
        raise Fault("The request has no SOAP envelope")
    bodies = [child for child in element_children(envelope) if child.tag == "{%s}Body" % SOAP_ENV]
    if len(bodies) != 1 or len(element_children(bodies[0])) != 1:
        raise Fault("The envelope needs one Body with one request element")
    request = element_children(bodies[0])[0]
    name = local(request.tag)
    if namespace(request.tag) != TNS or name not in OPERATIONS:
        raise Fault("Unknown operation: %s" % request.tag)
    params, _, _ = OPERATIONS[name]
    arguments = {}
    children = expect_children(request, [param for param, _ in params], name)
    for child, (param, kind) in zip(children, params):
        if kind in RECORDS:
            fields = RECORDS[kind]
            values = expect_children(child, [field for field, _ in fields], param)
            arguments[param] = {field: read_value(value, field_kind, param + "/" + field)
                                for value, (field, field_kind) in zip(values, fields)}
        else:
            arguments[param] = read_value(child, kind, param)
    return name, arguments


def envelope_text(content, pretty, body_open=True):
    document = ('<SOAP-ENV:Envelope xmlns:SOAP-ENV="%s" xmlns:lr="%s">%s%s%s</SOAP-ENV:Envelope>'
                % (SOAP_ENV, TNS, "<SOAP-ENV:Body>" if body_open else "", content,
                   "</SOAP-ENV:Body>" if body_open else ""))
    return xml_text(document, pretty)


def xml_text(document, pretty):
    if pretty:
        tree = ET.fromstring(document, parser=ET.XMLParser(target=ET.TreeBuilder(insert_comments=True)))
        ET.register_namespace("SOAP-ENV", SOAP_ENV)
        ET.register_namespace("lr", TNS)
        ET.indent(tree, space="  ")
        document = ET.tostring(tree, encoding="unicode")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + document + "\n").encode("utf-8")


def escape(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def record_text(record, fields, record_name):
    return "<lr:%s>%s</lr:%s>" % (record_name, "".join(
        "<lr:%s>%s</lr:%s>" % (field, escape(record.get(field, "")), field) for field, _ in fields),
        record_name)


def answer_content(name, result, script):
    """The answer element of an operation (script may change it)."""
    _, kind, _ = OPERATIONS[name]
    action = script.get("do") if script else None
    if action == "empty-answer":
        return "<lr:%sResponse/>" % name
    if kind == "result":
        text = script.get("text", "") if action == "int" else str(result)
        return "<lr:%sResponse><lr:result>%s</lr:result></lr:%sResponse>" % (name, escape(text), name)
    record_name, record_type = LISTS[kind]
    fields = RECORDS[record_type]
    if result is None:
        return "<lr:%sResponse/>" % name
    records = result
    if action == "many":
        records = []
        for number in range(script.get("count", 10000)):
            record = {field: (number + 1000 if field == "id" else 0) if field_kind is int else ""
                      for field, field_kind in fields}
            if "name" in record:
                record["name"] = "record %d" % number
            records.append(record)
    texts = [record_text(record, fields, record_name) for record in records]
    separator = "<!-- a record follows -->" if action == "comments" else ""
    inner = separator + separator.join(texts)
    return "<lr:%sResponse><lr:%s>%s</lr:%s></lr:%sResponse>" % (name, kind, inner, kind, name)


def fault_content(faultstring, faultcode="SOAP-ENV:Server", faultactor=None, detail=None):
    parts = ["<faultcode>%s</faultcode>" % escape(faultcode),
             "<faultstring>%s</faultstring>" % escape(faultstring)]
    if faultactor is not None:
        parts.append("<faultactor>%s</faultactor>" % escape(faultactor))
    if detail is not None:
        parts.append("<detail>%s</detail>" % escape(detail))
    return "<SOAP-ENV:Fault>%s</SOAP-ENV:Fault>" % "".join(parts)


# ---- The HTTP side --------------------------------------------------------------------------

class Service:
    def __init__(self, options, repository):
        self.options = options
        self.repository = repository
        self.pretty = options.pretty
        self.scripts = []
        self.lock = threading.Lock()
        self.logged = 0

    def take_script(self, target, operation=None):
        with self.lock:
            for script in self.scripts:
                if script["on"] in (target, operation, "*"):
                    if script["times"] > 0:
                        script["times"] -= 1
                    if script["times"] == 0:
                        self.scripts.remove(script)
                    return script
        return None

    def log(self, raw):
        if not self.options.log:
            return
        with self.lock:
            self.logged += 1
            path = os.path.join(self.options.log, "%05d.http" % self.logged)
        with open(path + ".part", "wb") as out:
            out.write(raw)
        os.rename(path + ".part", path)


class Handler(BaseHTTPRequestHandler):
    server_version = "LedraTestService/1"
    timeout = 30

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
        super().setup()

    def log_message(self, format, *args):
        pass

    @property
    def service(self):
        return self.server.service

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def raw(self, body):
        head = self.requestline + "\r\n" + "".join(
            "%s: %s\r\n" % (name, value) for name, value in self.headers.items()) + "\r\n"
        return head.encode("latin-1") + body

    def send(self, status, content, content_type="text/xml; charset=utf-8", script=None, extra=()):
        if script and script.get("do") == "delay":
            time.sleep(float(script.get("seconds", 1)))
        cut = script is not None and script.get("do") == "cut"
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(content)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(content[: len(content) // 2] if cut else content)
        self.wfile.flush()
        if cut:
            self.close_connection = True

    def scripted_reply(self, script):
        """Answers a script that replaces the whole reply; False for the others."""
        action = script.get("do") if script else None
        if action == "unauthorized":
            self.unauthorized()
        elif action == "status":
            self.send(int(script.get("status", 500)), b"<html>scripted status</html>", "text/html")
        elif action == "raw":
            self.send(int(script.get("status", 200)), script.get("body", "").encode("utf-8"),
                      script.get("type", "text/xml; charset=utf-8"))
        else:
            return False
        return True

    def unauthorized(self):
        self.send(401, b"<html>login needed</html>", "text/html",
                  extra=[("WWW-Authenticate", 'Basic realm="Ledra"')])

    def caller(self):
        login = password = None
        header = self.headers.get("Authorization", "")
        if header.startswith("Basic "):
            try:
                login, _, password = base64.b64decode(header[6:]).decode("utf-8").partition(":")
            except (binascii.Error, UnicodeDecodeError):
                login = None
        with self.service.repository.lock:
            return self.service.repository.caller(login, password)

    def address(self):
        scheme = "https" if self.service.options.tls else "http"
        host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
        return "%s://%s/service.php" % (scheme, host)

    # ---- GET ----

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/_control":
            return self.send(405, b"", "text/plain")
        self.service.log(self.raw(b""))
        if url.path == "/types.xsd":
            script = self.service.take_script("types")
            if not self.scripted_reply(script):
                self.send(200, types_document().encode("utf-8"), script=script)
            return
        if url.path == "/service.php" and url.query == "wsdl":
            return self.get_wsdl()
        if url.path == "/viewDoc.php":
            return self.get_content(urllib.parse.parse_qs(url.query))
        self.send(404, b"<html>not found</html>", "text/html")

    def get_wsdl(self):
        script = self.service.take_script("wsdl")
        if self.scripted_reply(script):
            return
        if self.caller() is None:
            return self.unauthorized()
        document = wsdl_document(self.address(), self.service.options.schema == "split",
                                 self.service.options.include_url)
        self.send(200, document.encode("utf-8"), script=script)

    def get_content(self, query):
        script = self.service.take_script("viewDoc")
        if self.scripted_reply(script):
            return
        if self.caller() is None:
            return self.unauthorized()
        try:
            item_id = int(query["ID"][0])
            version_id = int(query["versionID"][0]) if "versionID" in query else None
        except (KeyError, ValueError):
            return self.send(400, b"<html>bad request</html>", "text/html")
        with self.service.repository.lock:
            found = self.service.repository.content(item_id, version_id)
        if found is None:
            return self.send(404, b"<html>no such version</html>", "text/html")
        content, mime_type = found
        self.send(200, content, mime_type or "application/octet-stream", script=script)

    # ---- POST ----

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        body = self.body()
        if url.path == "/_control":
            return self.control(body)
        self.service.log(self.raw(body))
        if url.path != "/service.php":
            return self.send(404, b"<html>not found</html>", "text/html")
        try:
            name, arguments = read_request(body)
        except Fault as fault:
            return self.send(500, envelope_text(fault_content(fault.faultstring, fault.faultcode),
                                                self.service.pretty))
        script = self.service.take_script(name, name)
        if self.scripted_reply(script):
            return
        caller = self.caller()
        if caller is None:
            return self.unauthorized()
        try:
            self.check_request(name)
            with self.service.repository.lock:
                result = getattr(self.service.repository, name)(caller, **arguments)
        except Fault as fault:
            return self.send(500, envelope_text(fault_content(fault.faultstring, fault.faultcode),
                                                self.service.pretty))
        self.send(*self.answer(name, result, script), script=script)

    def check_request(self, name):
        content_type = self.headers.get("Content-Type", "")
        if content_type.split(";")[0].strip().lower() != "text/xml":
            raise Fault("The request is no text/xml: %s" % content_type)
        action = OPERATIONS[name][2]
        sent = self.headers.get_all("SOAPAction") or []
        expected = ['"%s"' % action] if action else []
        if sent != expected:
            raise Fault("SOAPAction %s, expected %s" % (sent, expected))

    def answer(self, name, result, script):
        """Status and bytes of the answer, as a script may have bent it."""
        pretty = self.service.pretty
        action = script.get("do") if script else None
        if action == "fault":
            return (int(script.get("status", 500)),
                    envelope_text(fault_content(script.get("faultstring", ""),
                                                script.get("faultcode", "SOAP-ENV:Server"),
                                                script.get("faultactor"), script.get("detail")), pretty))
        if action == "empty-fault":
            return int(script.get("status", 500)), envelope_text("<SOAP-ENV:Fault/>", pretty)
        content = answer_content(name, result, script)
        if action == "no-envelope":
            return 200, xml_text(content.replace("<lr:%sResponse" % name,
                                                 '<lr:%sResponse xmlns:lr="%s"' % (name, TNS), 1), pretty)
        if action == "no-body":
            return 200, envelope_text(content, pretty, body_open=False)
        if action == "foreign-namespace":
            return 200, envelope_text('<other:%sResponse xmlns:other="urn:another-service">'
                                      '<other:result>1</other:result></other:%sResponse>'
                                      % (name, name), pretty)
        if action == "no-result":
            return 200, envelope_text("<lr:somethingElse>1</lr:somethingElse>", pretty)
        return 200, envelope_text(content, pretty)

    def control(self, body):
        try:
            command = json.loads(body.decode("utf-8"))
            if command["command"] == "script":
                script = dict(command)
                script.setdefault("times", 1)
                with self.service.lock:
                    self.service.scripts.append(script)
                reply = {"ok": True}
            elif command["command"] == "set":
                if "pretty" in command:
                    self.service.pretty = bool(command["pretty"])
                reply = {"ok": True}
            elif command["command"] == "state":
                with self.service.repository.lock:
                    reply = self.service.repository.state()
            else:
                raise KeyError(command["command"])
        except (ValueError, KeyError, TypeError) as error:
            return self.send(400, json.dumps({"error": str(error)}).encode("utf-8"), "application/json")
        self.send(200, json.dumps(reply, ensure_ascii=True).encode("ascii"), "application/json")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, service, context):
        super().__init__(address, Handler)
        self.service = service
        self.context = context

    def get_request(self):
        connection, address = super().get_request()
        if self.context is not None:
            connection = self.context.wrap_socket(connection, server_side=True,
                                                  do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        # A refused handshake or a client that went away is no fault of the service.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--tls")
    parser.add_argument("--log")
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--pretty", action="store_true")
    parser.add_argument("--schema", choices=["inline", "split"], default="inline")
    parser.add_argument("--include-url")
    parser.add_argument("--time", type=int)
    options = parser.parse_args()

    logins = [tuple(user.split(":", 1)) for user in options.user]
    if any(len(login) != 2 or not login[1] for login in logins):
        parser.error("--user takes LOGIN:PASSWORD")
    clock = (lambda: options.time) if options.time is not None else (lambda: int(time.time()))
    if options.log:
        os.makedirs(options.log, exist_ok=True)
    context = None
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.tls)
    server = Server((options.bind, options.port), Service(options, Repository(logins, clock)), context)
    if options.port_file:
        with open(options.port_file + ".part", "w") as out:
            out.write("%d\n" % server.server_address[1])
        os.rename(options.port_file + ".part", options.port_file)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
