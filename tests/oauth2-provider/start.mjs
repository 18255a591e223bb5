// The identity provider of the OAuth2 tests: oauth2-mock-server on loopback, on a port the
// system picks. Prints "PORT <n>" once it listens and ends when its standard input closes
// (so it never outlives the test that started it).
//
// Options:
//   --host ADDRESS           address to listen on (default 127.0.0.1)
//   --client-id ID           the only client the token endpoint accepts (any when absent)
//   --client-secret SECRET   the secret that client must send (none when absent)
//   --expires-in N           lifetime of every token, in seconds (default 3600)
//   --expires-in-as-string   send expires_in as a string instead of a number
//   --no-refresh-token       answer without a refresh token
//   --authorize-error CODE   redirect the browser with this error instead of a code
//   --error-uri URI          the error_uri of that redirect (default https://idp.example/errors)
//   --refresh-error CODE     refuse every refresh with this error
//   --require-pkce           refuse an authorization request without an S256 challenge
//
// GET /test/requests answers the authorization and token requests received so far.
import http from 'node:http';
import { OAuth2Issuer, OAuth2Service } from 'oauth2-mock-server';

function parseOptions(argv) {
  const options = { host: '127.0.0.1', expiresIn: 3600, errorUri: 'https://idp.example/errors' };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => argv[++i];
    switch (arg) {
      case '--host': options.host = value(); break;
      case '--client-id': options.clientId = value(); break;
      case '--client-secret': options.clientSecret = value(); break;
      case '--expires-in': options.expiresIn = Number(value()); break;
      case '--expires-in-as-string': options.expiresInAsString = true; break;
      case '--no-refresh-token': options.noRefreshToken = true; break;
      case '--authorize-error': options.authorizeError = value(); break;
      case '--error-uri': options.errorUri = value(); break;
      case '--refresh-error': options.refreshError = value(); break;
      case '--require-pkce': options.requirePkce = true; break;
      default: throw new Error(`unknown option ${arg}`);
    }
  }
  return options;
}

function clientOf(req) {
  const header = req.headers.authorization ?? '';
  if (header.startsWith('Basic ')) {
    const [id, secret] = Buffer.from(header.slice(6), 'base64').toString().split(':');
    return { id: decodeURIComponent(id), secret: decodeURIComponent(secret ?? '') };
  }
  return { id: req.body?.client_id, secret: req.body?.client_secret };
}

const options = parseOptions(process.argv.slice(2));
const received = [];
const issuer = new OAuth2Issuer();
await issuer.keys.generate('RS256');
const service = new OAuth2Service(issuer);

// The scope that each code was issued for, given back in its token answer.
const scopeOfCode = new Map();

service.on('beforeAuthorizeRedirect', (redirect, req) => {
  received.push({ endpoint: 'authorize', query: req.query });
  const url = redirect.url;
  const code = url.searchParams.get('code');
  if (code && req.query.scope) scopeOfCode.set(code, req.query.scope);
  const pkceMissing = options.requirePkce &&
    (!req.query.code_challenge || req.query.code_challenge_method !== 'S256');
  if (options.authorizeError || pkceMissing) {
    url.searchParams.delete('code');
    url.searchParams.set('error', pkceMissing ? 'invalid_request' : options.authorizeError);
    url.searchParams.set('error_description',
      pkceMissing ? 'PKCE with S256 is required' : 'The login was refused');
    url.searchParams.set('error_uri', options.errorUri);
  }
});

service.on('beforeResponse', (response, req) => {
  const client = clientOf(req);
  received.push({
    endpoint: 'token',
    grant_type: req.body.grant_type,
    client_id: client.id ?? null,
    has_client_secret: Boolean(client.secret),
    has_code_verifier: 'code_verifier' in req.body,
    redirect_uri: req.body.redirect_uri ?? null,
    scope: req.body.scope ?? null,
    via: req.headers.via ?? null,
  });
  const wrongClient = (options.clientId !== undefined && client.id !== options.clientId) ||
    (options.clientSecret !== undefined && client.secret !== options.clientSecret);
  if (wrongClient) {
    response.statusCode = 401;
    response.body = { error: 'invalid_client', error_description: 'Client authentication failed' };
    return;
  }
  if (req.body.grant_type === 'refresh_token' && options.refreshError) {
    response.statusCode = 400;
    response.body = { error: options.refreshError, error_description: 'The refresh token was refused' };
    return;
  }
  if (response.statusCode !== 200) return;
  if (req.body.grant_type === 'authorization_code' && scopeOfCode.has(req.body.code)) {
    response.body.scope = scopeOfCode.get(req.body.code);
  }
  response.body.expires_in = options.expiresInAsString ? String(options.expiresIn) : options.expiresIn;
  if (options.noRefreshToken) delete response.body.refresh_token;
});

const server = http.createServer((req, res) => {
  if (req.method === 'GET' && req.url === '/test/requests') {
    res.setHeader('Content-Type', 'application/json');
    res.end(JSON.stringify(received));
    return;
  }
  service.requestHandler(req, res);
});

server.listen(0, options.host, () => {
  const { port } = server.address();
  issuer.url = `http://${options.host}:${port}`;
  process.stdout.write(`PORT ${port}\n`);
});

process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
process.on('SIGTERM', () => process.exit(0));
