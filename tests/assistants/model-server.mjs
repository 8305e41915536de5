// A model server on loopback that speaks the four wire formats the assistants use (Anthropic
// Messages, OpenAI Responses and Chat Completions, Gemini), streamed or not as each asks, and
// bills every response a known, distinct usage. Each billed response is one line of the
// bill file; nothing here knows how an assistant stores it.
//
// What it answers: a tool result gets a closing text; a prompt holding [[tool]] gets a call
// of the offered shell tool, [[agent]] a call of the offered sub-agent tool; anything else
// gets a text.
//
// Usage: node model-server.mjs BILL_FILE   (prints the port it listens on, then serves)
import http from 'node:http';
import fs from 'node:fs';

const billFile = process.argv[2];
let served = 0;

// Response n's usage. The output count is the response's mark: it is unique in a run, and the
// harness looks for it in what the assistant wrote to tell which responses reached the disk.
function usageOf(n) {
    return {
        input: 2000 + 11 * n,
        cacheRead: 500 + 7 * n,
        cacheWrite: 100 + 3 * n,
        output: 7000 + 37 * n,
        thoughts: 20 + n,
    };
}

// One billed response; `tools` (the names offered) and `asked` (the start of the last user
// text) tell a reader of the bill what the call was for.
function bill(api, model, tools, asked, counted) {
    const purpose = tools.length ? 'turn' : 'no tools';
    fs.appendFileSync(billFile, JSON.stringify({
        n: served, api, model, purpose, ...counted, asked: asked.slice(0, 60), tools: tools.map((t) => t.name).join(' '),
    }) + '\n');
}

function textOf(value) {
    if (value == null) return '';
    if (typeof value === 'string') return value;
    if (Array.isArray(value)) return value.map(textOf).join('\n');
    if (typeof value === 'object') {
        if (typeof value.text === 'string') return value.text;
        if (value.content !== undefined) return textOf(value.content);
        if (Array.isArray(value.parts)) return textOf(value.parts);
    }
    return '';
}

// What the last turn asks for: 'result' after a tool ran, else the marks in the user's text.
function wantOf(lastIsToolResult, text) {
    if (lastIsToolResult) return 'result';
    if (text.includes('[[agent]]')) return 'agent';
    if (text.includes('[[tool]]')) return 'tool';
    return 'text';
}

const shellNames = ['Bash', 'bash', 'shell', 'shell_command', 'exec_command', 'run_shell_command'];
const agentNames = ['Task', 'Agent', 'task', 'agent', 'invoke_agent'];

// The call to make with the tools on offer, as {name, args}, or null when none fits.
function toolCall(want, tools) {
    const byName = new Map(tools.map((t) => [t.name, t]));
    if (want === 'tool') {
        const name = shellNames.find((n) => byName.has(n));
        if (!name) return null;
        const props = byName.get(name).parameters?.properties ?? {};
        const command = props.command?.type === 'array' ? ['bash', '-lc', 'echo burnboard-tool'] : 'echo burnboard-tool';
        const args = { command };
        if (props.cmd) return { name, args: { cmd: 'echo burnboard-tool' } };
        if (props.description) args.description = 'Print a word';
        return { name, args };
    }
    if (want === 'agent') {
        const name = agentNames.find((n) => byName.has(n));
        if (!name) return null;
        const props = byName.get(name).parameters?.properties ?? {};
        const args = { description: 'Look around', prompt: '[[tool]] Run one command and report.' };
        // Claude Code's general agent, or OpenCode's (whose tool lists its agents in words).
        if (props.subagent_type) args.subagent_type = name === 'task' ? 'general' : 'general-purpose';
        if (props.agent_name) args.agent_name = 'generalist';
        return { name, args };
    }
    return null;
}

// A request for a summary (a compaction's) gets one in the tags it asks for.
function replyText(n, want, asked = '') {
    if (want === 'result') return `Done (reply ${n}).`;
    if (asked.includes('<summary>')) return `<analysis>Reply ${n}.</analysis>\n<summary>Reply ${n}: one command ran.</summary>`;
    return `Reply ${n}: nothing to do.`;
}

function sse(res, events) {
    res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    for (const [name, data] of events) {
        if (name) res.write(`event: ${name}\n`);
        res.write(`data: ${typeof data === 'string' ? data : JSON.stringify(data)}\n\n`);
    }
    res.end();
}

function json(res, status, body) {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(JSON.stringify(body));
}

// Anthropic Messages.
function anthropic(req, res, body) {
    if (req.url.startsWith('/v1/messages/count_tokens')) return json(res, 200, { input_tokens: 10 });
    const n = ++served;
    const u = usageOf(n);
    const messages = body.messages ?? [];
    const last = messages[messages.length - 1] ?? {};
    const blocks = Array.isArray(last.content) ? last.content : [];
    const isResult = blocks.some((b) => b.type === 'tool_result');
    const tools = (body.tools ?? []).map((t) => ({ name: t.name, parameters: t.input_schema }));
    const asked = textOf(last.content);
    const want = wantOf(isResult, asked);
    const call = toolCall(want, tools);
    const usage = {
        input_tokens: u.input,
        cache_creation_input_tokens: u.cacheWrite,
        cache_read_input_tokens: u.cacheRead,
        output_tokens: u.output,
    };
    bill('anthropic', body.model, tools, asked, {
        total: u.input + u.cacheWrite + u.cacheRead + u.output,
        mark: u.output,
    });
    const id = `msg_bb${String(n).padStart(4, '0')}`;
    const content = call
        ? [{ type: 'tool_use', id: `toolu_bb${n}`, name: call.name, input: call.args }]
        : [{ type: 'text', text: replyText(n, want, asked) }];
    const stop = call ? 'tool_use' : 'end_turn';
    if (!body.stream)
        return json(res, 200, {
            id, type: 'message', role: 'assistant', model: body.model, content,
            stop_reason: stop, stop_sequence: null, usage,
        });
    const block = content[0];
    sse(res, [
        ['message_start', { type: 'message_start', message: {
            id, type: 'message', role: 'assistant', model: body.model, content: [], stop_reason: null,
            stop_sequence: null, usage: { ...usage, output_tokens: 1 } } }],
        ['content_block_start', { type: 'content_block_start', index: 0, content_block:
            block.type === 'text' ? { type: 'text', text: '' } : { ...block, input: {} } }],
        ['content_block_delta', { type: 'content_block_delta', index: 0, delta: block.type === 'text'
            ? { type: 'text_delta', text: block.text }
            : { type: 'input_json_delta', partial_json: JSON.stringify(block.input) } }],
        ['content_block_stop', { type: 'content_block_stop', index: 0 }],
        ['message_delta', { type: 'message_delta', delta: { stop_reason: stop, stop_sequence: null }, usage }],
        ['message_stop', { type: 'message_stop' }],
    ]);
}

// OpenAI Responses.
function responses(req, res, body) {
    const n = ++served;
    const u = usageOf(n);
    const input = Array.isArray(body.input) ? body.input : [{ role: 'user', content: body.input }];
    const last = input[input.length - 1] ?? {};
    const isResult = last.type === 'function_call_output' || last.type === 'custom_tool_call_output';
    let lastUser = {};
    for (const item of input) if (item.role === 'user') lastUser = item;
    const tools = (body.tools ?? []).filter((t) => t.type === 'function')
        .map((t) => ({ name: t.name, parameters: t.parameters }));
    const want = wantOf(isResult, textOf(lastUser.content));
    const call = toolCall(want, tools);
    const reasoning = u.thoughts;
    const usage = {
        input_tokens: u.input,
        input_tokens_details: { cached_tokens: u.cacheRead },
        output_tokens: u.output,
        output_tokens_details: { reasoning_tokens: reasoning },
        total_tokens: u.input + u.output,
    };
    bill('responses', body.model, tools, textOf(lastUser.content), { total: u.input + u.output, mark: u.output });
    const id = `resp_bb${n}`;
    const item = call
        ? { type: 'function_call', id: `fc_bb${n}`, call_id: `call_bb${n}`, name: call.name,
            arguments: JSON.stringify(call.args), status: 'completed' }
        : { type: 'message', id: `msg_bb${n}`, role: 'assistant', status: 'completed',
            content: [{ type: 'output_text', text: replyText(n, want), annotations: [] }] };
    const response = { id, object: 'response', created_at: Math.floor(Date.now() / 1000), model: body.model,
        status: 'completed', output: [item], usage };
    if (body.stream === false) return json(res, 200, response);
    const events = [
        ['response.created', { type: 'response.created', response: { ...response, status: 'in_progress', output: [], usage: null } }],
        ['response.output_item.added', { type: 'response.output_item.added', output_index: 0,
            item: item.type === 'message' ? { ...item, status: 'in_progress', content: [] } : item }],
    ];
    if (item.type === 'message')
        events.push(['response.output_text.delta', { type: 'response.output_text.delta', item_id: item.id,
            output_index: 0, content_index: 0, delta: item.content[0].text }]);
    events.push(['response.output_item.done', { type: 'response.output_item.done', output_index: 0, item }]);
    events.push(['response.completed', { type: 'response.completed', response }]);
    sse(res, events);
}

// OpenAI Chat Completions.
function chat(req, res, body) {
    const n = ++served;
    const u = usageOf(n);
    const messages = body.messages ?? [];
    const last = messages[messages.length - 1] ?? {};
    let lastUser = {};
    for (const m of messages) if (m.role === 'user') lastUser = m;
    const tools = (body.tools ?? []).map((t) => ({ name: t.function?.name, parameters: t.function?.parameters }));
    const want = wantOf(last.role === 'tool', textOf(lastUser.content));
    const call = toolCall(want, tools);
    const usage = {
        prompt_tokens: u.input,
        completion_tokens: u.output,
        total_tokens: u.input + u.output,
        prompt_tokens_details: { cached_tokens: u.cacheRead },
    };
    bill('chat', body.model, tools, textOf(lastUser.content), { total: u.input + u.output, mark: u.output });
    const id = `chatcmpl-bb${n}`;
    const created = Math.floor(Date.now() / 1000);
    const toolCalls = call
        ? [{ index: 0, id: `call_bb${n}`, type: 'function', function: { name: call.name, arguments: JSON.stringify(call.args) } }]
        : undefined;
    const finish = call ? 'tool_calls' : 'stop';
    if (!body.stream) {
        const message = call ? { role: 'assistant', content: null, tool_calls: toolCalls }
            : { role: 'assistant', content: replyText(n, want) };
        return json(res, 200, { id, object: 'chat.completion', created, model: body.model,
            choices: [{ index: 0, message, finish_reason: finish }], usage });
    }
    const chunk = (choices, extra = {}) => ({ id, object: 'chat.completion.chunk', created, model: body.model, choices, ...extra });
    const delta = call ? { role: 'assistant', tool_calls: toolCalls } : { role: 'assistant', content: replyText(n, want) };
    sse(res, [
        [null, chunk([{ index: 0, delta, finish_reason: null }])],
        [null, chunk([{ index: 0, delta: {}, finish_reason: finish }])],
        [null, chunk([], { usage })],
        [null, '[DONE]'],
    ]);
}

// Gemini generateContent and streamGenerateContent.
function gemini(req, res, body, model, method) {
    if (method === 'countTokens') return json(res, 200, { totalTokens: 10 });
    const n = ++served;
    const u = usageOf(n);
    const contents = body.contents ?? [];
    const last = contents[contents.length - 1] ?? {};
    const parts = last.parts ?? [];
    const isResult = parts.some((p) => p.functionResponse);
    const tools = [];
    for (const t of body.tools ?? [])
        for (const f of t.functionDeclarations ?? [])
            tools.push({ name: f.name, parameters: f.parametersJsonSchema ?? f.parameters });
    const want = wantOf(isResult, textOf(parts));
    const call = toolCall(want, tools);
    const usageMetadata = {
        promptTokenCount: u.input,
        cachedContentTokenCount: u.cacheRead,
        candidatesTokenCount: u.output,
        thoughtsTokenCount: u.thoughts,
        totalTokenCount: u.input + u.output + u.thoughts,
    };
    bill('gemini', model, tools, textOf(parts), { total: usageMetadata.totalTokenCount, mark: u.output });
    const part = call ? { functionCall: { name: call.name, args: call.args } } : { text: replyText(n, want) };
    const response = {
        candidates: [{ content: { role: 'model', parts: [part] }, finishReason: 'STOP', index: 0 }],
        usageMetadata, modelVersion: model, responseId: `bb${n}`,
    };
    if (method === 'generateContent') return json(res, 200, response);
    sse(res, [[null, response]]);
}

const server = http.createServer((req, res) => {
    let raw = '';
    req.on('data', (c) => (raw += c));
    req.on('end', () => {
        let body = {};
        try {
            body = raw ? JSON.parse(raw) : {};
        } catch {
            return json(res, 400, { error: { message: 'bad json' } });
        }
        const path = req.url.split('?')[0];
        const g = path.match(/\/models\/([^/:]+):(\w+)$/);
        try {
            if (path.endsWith('/messages') || path.endsWith('/messages/count_tokens')) return anthropic(req, res, body);
            if (path.endsWith('/responses')) return responses(req, res, body);
            if (path.endsWith('/chat/completions')) return chat(req, res, body);
            if (g) return gemini(req, res, body, g[1], g[2]);
            if (req.method === 'GET' && path.endsWith('/models'))
                return json(res, 200, { object: 'list', data: [{ id: 'bb-model', object: 'model', owned_by: 'bb' }] });
        } catch (error) {
            fs.appendFileSync(billFile + '.errors', `${req.method} ${req.url}: ${error.stack}\n`);
            return json(res, 500, { error: { message: String(error) } });
        }
        fs.appendFileSync(billFile + '.unknown', `${req.method} ${req.url}\n`);
        json(res, 404, { error: { message: 'not here' } });
    });
});
server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`${server.address().port}\n`);
});
